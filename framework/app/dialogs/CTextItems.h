// Text items of resource-built dialogs: CStaticTextItem ('stxt') draws a text (a label or a status
// line) with its own font, colours and alignment, directly or through an off-screen buffer;
// CEditTextItem ('etxt') puts a system edit field into the dialog through CEditText. Both read a
// text style block of 16-bit fields from the property values 1 to 6; an edit item's value 7 is the
// largest number of characters of its field.
#pragma once

#include "app/dialogs/CDialogItem.h"
#include "foundation/CMemBlock.h"
#include "foundation/CPDUtils.h"

#include <windows.h>

class COffscreen;

class VX_API CEditText : public CBaseObject {
public:
    // The text style block (24 bytes from the first property value).
    struct STextProperty {
        unsigned short style;  // 0x8000 bold, 0x4000 italic, 0x0800 through an off-screen buffer
        unsigned short size;   // points
        unsigned short font;   // Macintosh font number
        unsigned short hAlign; // 0 left, 1 centre, 2 right
        unsigned short vAlign; // 0 top, 1 centre, 2 bottom
        unsigned short textId; // stTX or edTX resource id; 0 none
        RGBColor text;
        RGBColor back;
    };
    enum EStyle : unsigned short { kBold = 0x8000, kItalic = 0x4000, kOffscreen = 0x0800, kUnused = 0x0400 };

    CEditText(void* parent, const CiRect& rect, STextProperty* style, unsigned long limit);
    // A copy addresses the same edit window but owns neither it nor its instance block.
    CEditText(const CEditText& o);
    CEditText& operator=(const CEditText& o);
    ~CEditText() override;

    // Copies the field's text: at most limit - 1 characters and a NUL (an empty text when the
    // limit is 0).
    void GetText(unsigned char* buffer);
    unsigned char LoadResText(long id);
    void Idle() {}
    void Update() {}
    void Key(char) {}
    void CommandKey(char) {}
    void Click(const C2iVector&, unsigned char) {}

    unsigned char IsValid() const { return valid; }
    HWND Window() const { return window; }
    unsigned long Limit() const { return limit; }

private:
    unsigned char valid;
    HWND window;
    HGLOBAL instanceBlock;
    HWND parent;
    unsigned long limit;
    unsigned char owner;
};
static_assert(sizeof(CEditText::STextProperty) == 24, "the style block spans six property values");

class VX_API CStaticTextItem : public CDialogItem {
public:
    CStaticTextItem(const CDialogItemInit& init, SItemProperty* property);
    // A copy has its own text block and shares the off-screen buffer without owning it.
    CStaticTextItem(const CStaticTextItem& o);
    CStaticTextItem& operator=(const CStaticTextItem& o);
    ~CStaticTextItem() override;

    long HandleUpdate(void* destination) override;

    unsigned char LoadStringA(long id);
    unsigned char SetString(const unsigned char* text, unsigned char redraw);
    const char* Text() const { return length ? text.Get() : ""; }
    long Length() const { return length; }
    long AlignmentFlags() const { return alignment; }
    const CEditText::STextProperty& Style() const { return *style; }
    COffscreen* Offscreen() const { return offscreen; }

protected:
    void DrawText(void* dc, const CiRect& r);

    SItemProperty* ownProperty;
    CEditText::STextProperty* style;  // inside the item's own property record
    COffscreen* offscreen;
    unsigned char textChanged;
    CMemBlock text;
    long length;
    long alignment;
    unsigned char ownsOffscreen;
};

class VX_API CEditTextItem : public CDialogItem {
public:
    CEditTextItem(const CDialogItemInit& init, SItemProperty* property);
    CEditTextItem(const CEditTextItem& o);
    CEditTextItem& operator=(const CEditTextItem& o);
    ~CEditTextItem() override;

    long Heartbeat() override { return 0; }
    long HandleUpdate(void*) override { return 1; }
    long HandleMouseDown(const CAppl::CReceiverData* data, const C2iVector& point) override;
    long HandleKeyDown(const CAppl::CReceiverData* data) override;

    void GetText(unsigned char* buffer) { edit.GetText(buffer); }
    CEditText& Edit() { return edit; }

protected:
    SItemProperty* ownProperty;
    CEditText edit;
};
