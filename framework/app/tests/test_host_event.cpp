// The plug-in manager: the host record copied into the host event and the requested areas written
// back, in the 32-bit and the packed layout; the pool sizes and the framework file names it reads
// from the registered modules.
#include "app_fixture.h"

#include <cstring>

using namespace nxh;

namespace {

char gIn[4], gOut[4], gMask[4], gOtherMask[4];

CiRect Area(const Rect16& r) { return CiRect(r.top, r.left, r.bottom, r.right); }

template <class Record>
void Fill(Record& r, PlatformData* platform) {
    r.imageSize.h = 300;
    r.imageSize.v = 200;
    r.planes = 3;
    r.filterRect = Rect16{-5, -6, 100, 200};
    r.background = RGBColor{1, 2, 3};
    r.foreground = RGBColor{4, 5, 6};
    r.inRect = Rect16{-7, -8, 9, 10};
    r.inLoPlane = 0;
    r.inHiPlane = 2;
    r.outRect = Rect16{11, 12, 13, 14};
    r.outLoPlane = 1;
    r.outHiPlane = 2;
    r.inData = gIn;
    r.inRowBytes = 901;
    r.outData = gOut;
    r.outRowBytes = 902;
    r.haveMask = 1;
    r.maskRect = Rect16{15, 16, 17, 18};
    r.maskData = gMask;
    r.maskRowBytes = 903;
    r.platformData = platform;
}

// Copy in, check the event, change the requests, write back, check the record.
template <class Record>
void RoundTrip(Record& r, CPluginManager& m, void (CPluginManager::*in)(Record*),
               void (CPluginManager::*out)(Record*) const, bool keepsRecord, const char* layout) {
    SCOPED_TRACE(layout);
    (m.*in)(&r);
    const CHostEvent& e = m.HostEvent();
    EXPECT_EQ(e.totalImageSize.x, 300);
    EXPECT_EQ(e.totalImageSize.y, 200);
    EXPECT_EQ(e.totalPlanes, 3u);
    EXPECT_EQ(e.processArea, CiRect(-5, -6, 100, 200));
    EXPECT_EQ(e.inputArea, CiRect(-7, -8, 9, 10));
    EXPECT_EQ(e.outputArea, CiRect(11, 12, 13, 14));
    EXPECT_EQ(e.maskArea, CiRect(15, 16, 17, 18));
    EXPECT_EQ(e.inPlanes.x, 0);
    EXPECT_EQ(e.inPlanes.y, 2);
    EXPECT_EQ(e.outPlanes.x, 1);
    EXPECT_EQ(e.outPlanes.y, 2);
    EXPECT_EQ(e.inData, reinterpret_cast<unsigned char*>(gIn));
    EXPECT_EQ(e.outData, reinterpret_cast<unsigned char*>(gOut));
    EXPECT_EQ(e.maskData, reinterpret_cast<unsigned char*>(gMask));
    EXPECT_EQ(e.inRowBytes, 901u);
    EXPECT_EQ(e.outRowBytes, 902u);
    EXPECT_EQ(e.maskRowBytes, 903u);
    EXPECT_EQ(e.maskExists, 1);
    EXPECT_EQ(e.backColor.red, 1);
    EXPECT_EQ(e.backColor.blue, 3);
    EXPECT_EQ(e.foreColor.red, 4);
    EXPECT_EQ(e.foreColor.blue, 6);
    EXPECT_EQ(e.hostRecord, keepsRecord ? reinterpret_cast<FilterRecord*>(&r) : nullptr);

    // The plug-in asks for other areas and planes; pointers, row bytes and colours never go back.
    CHostEvent& w = m.HostEvent();
    w.inputArea = CiRect(-100, -200, -50, -60);
    w.outputArea = CiRect(70000, 1, 70010, 2);  // kept to 16 bits on the way out
    w.maskArea = CiRect(-1, -2, -3, -4);
    w.totalPlanes = 4;
    w.inPlanes.Set(1, 3);
    w.outPlanes.Set(2, 2);
    w.inData = reinterpret_cast<unsigned char*>(gOut);
    w.inRowBytes = 5;
    w.foreColor = RGBColor{9, 9, 9};
    (m.*out)(&r);
    EXPECT_EQ(Area(r.inRect), CiRect(-100, -200, -50, -60));
    EXPECT_EQ(Area(r.outRect), CiRect(70000 - 65536, 1, 70010 - 65536, 2));
    EXPECT_EQ(Area(r.maskRect), CiRect(-1, -2, -3, -4));
    EXPECT_EQ(r.planes, 4);
    EXPECT_EQ(r.inLoPlane, 1);
    EXPECT_EQ(r.inHiPlane, 3);
    EXPECT_EQ(r.outLoPlane, 2);
    EXPECT_EQ(r.outHiPlane, 2);
    EXPECT_EQ(r.inData, static_cast<void*>(gIn));
    EXPECT_EQ(r.inRowBytes, 901);
    EXPECT_EQ(r.foreground.red, 4);
}

// With the mask flag 0 the event keeps its mask area and row bytes but takes the data pointer,
// and writing back still stores the event's mask area.
template <class Record>
void MaskFlagZero(Record& r, CPluginManager& m, void (CPluginManager::*in)(Record*),
                  void (CPluginManager::*out)(Record*) const, const char* layout) {
    SCOPED_TRACE(layout);
    (m.*in)(&r);
    r.haveMask = 0;
    r.maskRect = Rect16{40, 41, 42, 43};
    r.maskRowBytes = 777;
    r.maskData = gOtherMask;
    (m.*in)(&r);
    const CHostEvent& e = m.HostEvent();
    EXPECT_EQ(e.maskExists, 0);
    EXPECT_EQ(e.maskArea, CiRect(15, 16, 17, 18));
    EXPECT_EQ(e.maskRowBytes, 903u);
    EXPECT_EQ(e.maskData, reinterpret_cast<unsigned char*>(gOtherMask));
    (m.*out)(&r);
    EXPECT_EQ(Area(r.maskRect), CiRect(15, 16, 17, 18));
}

}  // namespace

class PluginManager : public PluginHostTest {};

TEST_F(PluginManager, CopiesTheHostRecordInBothLayouts) {
    short error = 5;
    CPluginManager m(&error);
    EXPECT_EQ(error, 0);
    EXPECT_EQ(m.IsValid(), 1);
    EXPECT_EQ(m.GetEventResult(), 0);
    EXPECT_EQ(m.HostEvent().inData, nullptr);
    EXPECT_EQ(m.HostEvent().processArea, CiRect(0));

    PlatformData platform{0};
    FilterRecord r32{};
    Fill(r32, &platform);
    RoundTrip(r32, m, &CPluginManager::UpdateHostEvent32, &CPluginManager::GetRequestedAreas32, true, "FilterRecord");
    FilterRecord16 r16{};
    Fill(r16, &platform);
    CPluginManager m16(&error);
    RoundTrip(r16, m16, &CPluginManager::UpdateHostEvent16, &CPluginManager::GetRequestedAreas16, false,
              "FilterRecord16");
}

TEST_F(PluginManager, MaskFlagZeroKeepsTheMaskAreaButTakesTheData) {
    short error = 0;
    FilterRecord r32{};
    Fill(r32, nullptr);
    CPluginManager m32(&error);
    MaskFlagZero(r32, m32, &CPluginManager::UpdateHostEvent32, &CPluginManager::GetRequestedAreas32, "FilterRecord");
    FilterRecord16 r16{};
    Fill(r16, nullptr);
    CPluginManager m16(&error);
    MaskFlagZero(r16, m16, &CPluginManager::UpdateHostEvent16, &CPluginManager::GetRequestedAreas16, "FilterRecord16");
}

// Any POOL resource of the number gives four sizes of 3,276,800 bytes; none gives zeros.
TEST_F(PluginManager, PoolSizesFollowThePresenceOfAPoolResource) {
    CPluginManager::PoolSizes sizes;
    for (unsigned long& s : sizes.size) s = 5;
    EXPECT_EQ(CPluginManager::GetPoolSizes(sizes, 1), 1);
    for (unsigned long s : sizes.size) EXPECT_EQ(s, 3276800u);
    EXPECT_EQ(CPluginManager::GetPoolSizes(sizes, 77), 0);
    for (unsigned long s : sizes.size) EXPECT_EQ(s, 0u);
}

// File names come into a 36-byte buffer only when they fit with their NUL and have one.
TEST_F(PluginManager, FileNamesAreCopiedOnlyWhenTheyFit) {
    struct Case {
        long id;
        const char* expect;  // null: refused
    } cases[] = {{2, "NUX3QXHub.nux"},
                 {40, "Short.nux"},
                 {41, "abcdefghijklmnopqrstuvwxyz012345678"},
                 {42, nullptr},
                 {43, nullptr},
                 {999, nullptr}};
    for (const Case& c : cases) {
        unsigned char buffer[CPluginManager::kResFileNameSize + 8];
        std::memset(buffer, 0xCC, sizeof(buffer));
        const unsigned char got = CPluginManager::GetResFileName(c.id, buffer);
        EXPECT_EQ(got, c.expect ? 1 : 0) << c.id;
        if (c.expect) {
            EXPECT_STREQ(reinterpret_cast<char*>(buffer), c.expect) << c.id;
        }
        for (unsigned long k = CPluginManager::kResFileNameSize; k < sizeof(buffer); ++k)
            EXPECT_EQ(buffer[k], 0xCC) << c.id << " wrote past the buffer at " << k;
    }
}
