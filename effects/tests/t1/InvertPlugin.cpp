// The plug-in object of NUX3QX_T1: it walks the host's selection in square tiles and writes each
// tile inverted (every byte of every plane). It records what it receives for the tests.
#include "Dispatch.h"
#include "T1Probe.h"

#include <windows.h>

namespace {

NxT1Probe gProbe = {};
struct ProbeStart {
    ProbeStart() { gProbe.tile = 64; }
} gProbeStart;

void Store(long* out, const CiRect& r) {
    out[0] = r.top;
    out[1] = r.left;
    out[2] = r.bottom;
    out[3] = r.right;
}

unsigned long TypeOf(const CConversionNavigator* n) { return n ? static_cast<unsigned long>(n->Imagetype()) : 0; }

class CInvertPlugin : public CPlugin {
public:
    CInvertPlugin(CPluginAppl* app, unsigned long family) : CPlugin(app, family, CMemPool::Objects()) {
        if (valid) RequestNextImage(1, 0, static_cast<unsigned long>(gProbe.tile));
    }
    ~CInvertPlugin() override { ++gProbe.destroys; }

    long ProcessHostEvent() override {
        ++gProbe.runs;
        const CHostEvent& e = Event();
        Store(gProbe.inputArea, e.inputArea);
        Store(gProbe.outputArea, e.outputArea);
        Store(gProbe.maskArea, e.maskArea);
        gProbe.maskExists = e.maskExists;
        gProbe.maskData = e.maskData;
        gProbe.inputType = TypeOf(e.inputImage);
        gProbe.outputType = TypeOf(e.outputImage);
        gProbe.maskType = TypeOf(e.maskImage);
        Invert(InputImage(), OutputImage());
        RequestNextImage(0, 0, static_cast<unsigned long>(gProbe.tile));
        return 1;
    }

private:
    static void Invert(const CConversionNavigator* in, const CConversionNavigator* out) {
        if (!in || !out) return;
        const unsigned long rows = in->TotalY() < out->TotalY() ? in->TotalY() : out->TotalY();
        const unsigned long inBytes = in->TotalX() * in->CMemBlock::CNavigator::BytesPerUnit();
        const unsigned long outBytes = out->TotalX() * out->CMemBlock::CNavigator::BytesPerUnit();
        const unsigned long bytes = inBytes < outBytes ? inBytes : outBytes;
        for (unsigned long y = 0; y < rows; ++y) {
            const unsigned char* s = reinterpret_cast<const unsigned char*>(in->B_()) + y * in->R_();
            unsigned char* d = reinterpret_cast<unsigned char*>(out->B_()) + y * out->R_();
            for (unsigned long x = 0; x < bytes; ++x) d[x] = static_cast<unsigned char>(255 - s[x]);
        }
    }
};

}  // namespace

CPlugin* nxmodule::MakePlugin(CPluginAppl* app, unsigned long family, CPluginAppl::SPluginRegItem*) {
    ++gProbe.createAttempts;
    const CHostEvent* e = app->HostEvent();
    gProbe.interfaceFlag = e ? e->interfaceFlag : 0;
    gProbe.family = e ? e->family : 0;
    gProbe.effect = e ? e->effect : 0;
    gProbe.hostWindow = e ? reinterpret_cast<std::intptr_t>(e->hostWindow) : 0;
    CInvertPlugin* plugin = new CInvertPlugin(app, family);
    if (plugin && plugin->IsValid()) ++gProbe.creates;
    return plugin;
}

extern "C" NxT1Probe* NxT1ProbeData() { return &gProbe; }
extern "C" int NxT1HasManager() { return gPluginManager ? 1 : 0; }
