// Says whether Windows' imaging component can be created in this process: exit status 0 when it
// can, 1 when it cannot. The host's tests run it beside fhost to show that the prefix they set up
// really lacks the component.
#include <windows.h>
#include <objbase.h>
#include <wincodec.h>

#include <cstdio>

int main() {
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    IWICImagingFactory* factory = nullptr;
    const HRESULT hr = CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IWICImagingFactory,
                                        reinterpret_cast<void**>(&factory));
    if (SUCCEEDED(hr) && factory) {
        factory->Release();
        std::printf("the imaging component is available\n");
        return 0;
    }
    std::printf("the imaging component cannot be created (0x%08lX)\n", static_cast<unsigned long>(hr));
    return 1;
}
