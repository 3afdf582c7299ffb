// Transient borderless windows shown next to a dialog item while the mouse button is held:
// CPopupObject shows a picture below (or above) an anchor, CSliderPopup draws a knob over a track
// picture to show a value, and CMaskPopupObject shows a picture with transparency over what the
// screen shows at that place. The owning item creates, shows, updates, hides and deletes them
// inside its own tracking. Copies share no window or context: they are invalid.
#pragma once

#include "app/dialogs/CBitmap.h"
#include "app/dialogs/COffscreen.h"
#include "foundation/CBaseObject.h"
#include "foundation/CRect.h"
#include "foundation/CiRect.h"

#include <cstdint>

#include <windows.h>

class CImage;
class CSpoolEnv;

class VX_API CPopupObject : public CBaseObject {
public:
    CPopupObject(void* parentWindow, long pictureId);
    CPopupObject(const CPopupObject& o);
    CPopupObject& operator=(const CPopupObject& o);
    ~CPopupObject() override;

    // Places the window centred under the anchor (screen coordinates), or above it near the
    // screen's bottom, 5 pixels inside the screen's sides; shows it and draws it.
    virtual unsigned char Show(const CiRect& anchor);
    virtual void Hide(void* window);
    virtual void Update();

    static unsigned char Initialize(std::intptr_t instance);
    static void Terminate();
    static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

    unsigned char IsValid() const { return valid; }
    const CiRect& GlobalRect() const { return globalRect; }
    HWND Window() const { return window; }
    HDC Context() const { return dc; }
    static unsigned char IsButtonDown();
    static unsigned char IsCurrentPort(void* port) { return port ? 1 : 0; }

protected:
    unsigned char valid;
    CBitmap picture;
    HWND window;
    HDC dc;
    CiRect localRect;
    CiRect globalRect;
};

class VX_API CSliderPopup : public CPopupObject {
public:
    CSliderPopup(void* parentWindow, long trackId, long knobId, long minimum, long maximum);
    CSliderPopup(const CSliderPopup& o);
    CSliderPopup& operator=(const CSliderPopup& o);
    ~CSliderPopup() override;

    // The value limited to the range; false (nothing drawn) when it equals the shown one.
    unsigned char SetValue(long value, unsigned char redraw);
    long GetValue() const { return static_cast<long>(value); }
    float KnobX() const;

    void Hide(void* window) override;
    void Update() override;

    unsigned char IsValid() const { return sliderValid && CPopupObject::IsValid(); }
    const COffscreen* Offscreen() const { return offscreen; }

private:
    unsigned char sliderValid;
    float value;
    float remembered;
    float span;
    float travel;
    CRange range;
    CBitmap knob;
    COffscreen* offscreen;
    unsigned char started;
};

class VX_API CMaskPopupObject : public CBaseObject {
public:
    CMaskPopupObject(CSpoolEnv* env, void* parentWindow, long pictureId);
    CMaskPopupObject(const CMaskPopupObject& o);
    CMaskPopupObject& operator=(const CMaskPopupObject& o);
    ~CMaskPopupObject() override;

    // Puts the window's top-left corner at the point (screen coordinates) over a copy of what
    // the screen shows there, and draws the picture over that copy.
    virtual unsigned char Show(const C2iVector& point);
    virtual void Hide(void* window);
    virtual void Update();

    static unsigned char Initialize(std::intptr_t instance);
    static void Terminate();
    static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

    unsigned char IsValid() const { return valid; }
    const CiRect& AreaRect() const { return areaRect; }
    const CiRect& GlobalRect() const { return globalRect; }
    HWND Window() const { return window; }
    HDC Context() const { return dc; }
    static unsigned char IsButtonDown();
    static unsigned char IsCurrentPort(void*) { return 1; }

private:
    unsigned char valid;
    CImage* display;
    CImage* picture;
    HWND window;
    COffscreen* offscreen;
    HDC dc;
    CiRect areaRect;
    CiRect globalRect;
};
