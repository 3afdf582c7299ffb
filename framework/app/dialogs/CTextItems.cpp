/*
 * CEditText wraps a system "edit" child window. It creates the window, limits its length, loads
 * its first text from an 'edTX' resource, and routes its messages through FieldProc, keeping the
 * window's old procedure in a window property. Its owner flag decides who destroys the window and
 * frees the memory block: copies share the handles but never own them. CStaticTextItem keeps its
 * text in a pool buffer filled from an 'stTX' resource or by SetString. It draws the text with a
 * style held inside the item's property values, either straight to the destination or through an
 * offscreen that is redrawn only after the text changes. CEditTextItem places a CEditText over the
 * item's rectangle.
 */
#include "CTextItems.h"

#include "app/dialogs/COffscreen.h"
#include "app/dialogs/CDialog.h"
#include "foundation/CMemPool.h"
#include "foundation/CPDPort.h"
#include "foundation/CWindowsEnv.h"

#include <cstring>

namespace {

// The style is the property's value array read in place, so any write through it changes the
// property itself.
CEditText::STextProperty* StyleOf(CDialogItem::SItemProperty& p) {
    return reinterpret_cast<CEditText::STextProperty*>(&p.value[0]);
}

long Alignment(unsigned short h, unsigned short v) {
    // Each index below 3 picks one bit from its table and larger indices add none; h = 1 with v =
    // 2 gives 4 | 0x40 = 0x44.
    static const long kH[3] = {1, 4, 2};
    static const long kV[3] = {0x10, 0x20, 0x40};
    return (h < 3 ? kH[h] : 0) | (v < 3 ? kV[v] : 0);
}

// The size of a NUL-terminated text inside a resource of `size` bytes.
std::size_t TextLength(const char* p, unsigned long size) {
    // Stops at the first NUL or at the resource size, so a text without a terminator gives its
    // full size.
    std::size_t n = 0;
    while (n < size && p[n]) ++n;
    return n;
}

// The field's own window procedure, kept on the field while it is ours.
const char* const kFieldProcProperty = "VxEditTextFieldProc";

// The field is a system edit control, so the keys typed into it go to its own class and never to
// the application. Return (the keypad Enter key gives the same code) and Escape are the dialog's
// OK and Cancel keys: their key-downs are sent on to the dialog window, whose key rules take them
// (its keys-first items, the edit item among them, then OK and Cancel), and their characters are
// not the field's. Every other key stays with the field.
LRESULT CALLBACK FieldProc(HWND field, UINT message, WPARAM wParam, LPARAM lParam) {
    // Null when the property is missing; messages then go to DefWindowProcA.
    const WNDPROC own = reinterpret_cast<WNDPROC>(GetPropA(field, kFieldProcProperty));
    switch (message) {
    case WM_KEYDOWN:
        if (wParam == VK_RETURN || wParam == VK_ESCAPE) {
            // The dialog may close, and destroy this field, before the call comes back.
            if (HWND dialog = GetParent(field)) SendMessageA(dialog, WM_KEYDOWN, wParam, lParam);
            return 0;
        }
        break;
    case WM_CHAR:
        // Return, line feed and Escape characters are swallowed, so the field never inserts them.
        if (wParam == '\r' || wParam == '\n' || wParam == 0x1B) return 0;
        break;
    case WM_NCDESTROY:
        // The old procedure is put back before its property is removed, and the message still goes
        // on to it below.
        if (own) SetWindowLongPtrA(field, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(own));
        RemovePropA(field, kFieldProcProperty);
        break;
    default: break;
    }
    return own ? CallWindowProcA(own, field, message, wParam, lParam) : DefWindowProcA(field, message, wParam, lParam);
}

}  // namespace

// --- edit field ---------------------------------------------------------------------------------

CEditText::CEditText(void* parentWindow, const CiRect& rect, STextProperty* style, unsigned long limit_)
    : valid(0), window(nullptr), instanceBlock(nullptr), parent(static_cast<HWND>(parentWindow)), limit(limit_),
      owner(1) {
    // A zeroed, movable block of 256 bytes, used as the window's instance handle. Without it
    // nothing is created and the field stays invalid.
    instanceBlock = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT | GMEM_SHARE, 256);
    if (!instanceBlock) return;
    window = CreateWindowExA(0, "edit", "", WS_CHILD | WS_VISIBLE | WS_BORDER | ES_AUTOHSCROLL, rect.left,
                             rect.top, rect.right - rect.left, rect.bottom - rect.top, parent, nullptr,
                             static_cast<HINSTANCE>(instanceBlock), nullptr);
    // This is tried even when window creation failed; LoadResText then returns 0.
    if (style && style->textId) LoadResText(style->textId);
    if (window) {
        SendMessageA(window, EM_LIMITTEXT, limit, 0);
        const LONG_PTR own = GetWindowLongPtrA(window, GWLP_WNDPROC);
        // The procedure is replaced only after the old one has been stored, so FieldProc can
        // always find it.
        if (own && SetPropA(window, kFieldProcProperty, reinterpret_cast<HANDLE>(own)))
            SetWindowLongPtrA(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(FieldProc));
        // Validity depends only on the window; the block is kept either way.
        valid = 1;
    }
}

// The copy shares both handles but has owner 0, so it never destroys them. The original must
// outlive its copies.
CEditText::CEditText(const CEditText& o)
    : CBaseObject(o), valid(o.valid), window(o.window), instanceBlock(o.instanceBlock), parent(o.parent),
      limit(o.limit), owner(0) {}

CEditText& CEditText::operator=(const CEditText& o) {
    if (this == &o) return *this;
    // Anything this object owns is released before it takes the other's handles. It never owns
    // what it receives.
    if (owner && valid) {
        if (window) DestroyWindow(window);
        if (instanceBlock) GlobalFree(instanceBlock);
    }
    valid = o.valid;
    window = o.window;
    instanceBlock = o.instanceBlock;
    parent = o.parent;
    limit = o.limit;
    owner = 0;
    return *this;
}

CEditText::~CEditText() {
    if (owner) {
        // IsWindow guards against a field that its parent dialog has already destroyed.
        if (window && IsWindow(window)) DestroyWindow(window);
        if (instanceBlock) GlobalFree(instanceBlock);
    }
    window = nullptr;
    instanceBlock = nullptr;
    valid = 0;
}

void CEditText::GetText(unsigned char* buffer) {
    if (!buffer) return;
    buffer[0] = 0;
    if (!window || limit == 0) return;
    // GetWindowTextA writes at most limit - 1 characters plus a NUL, so the buffer must hold limit
    // bytes.
    GetWindowTextA(window, reinterpret_cast<char*>(buffer), static_cast<int>(limit));
}

unsigned char CEditText::LoadResText(long id) {
    const char* p = CWindowsEnv::GetResource("edTX", id);
    if (!p || !window) return 0;
    const unsigned long size = CWindowsEnv::GetResourceSize("edTX", id);
    const std::size_t n = TextLength(p, size);
    char buffer[256];
    // Longer texts are cut to 255 characters: a 300-byte text gives 255 characters and a NUL.
    const std::size_t copy = n < sizeof buffer - 1 ? n : sizeof buffer - 1;
    std::memcpy(buffer, p, copy);
    buffer[copy] = 0;
    SetWindowTextA(window, buffer);
    return 1;
}

// --- static text --------------------------------------------------------------------------------

CStaticTextItem::CStaticTextItem(const CDialogItemInit& init, SItemProperty* prop)
    : CDialogItem(init, prop), ownProperty(&property), style(StyleOf(property)), offscreen(nullptr), textChanged(0),
      text(1, CMemPool::Data()), length(0), alignment(0), ownsOffscreen(1) {
    // The one-byte buffer starts out as an empty string.
    if (text.Get()) text.Get()[0] = 0;
    // With no text id the item stays valid and shows nothing.
    valid = style->textId ? LoadStringA(style->textId) : 1;
    alignment = Alignment(style->hAlign, style->vAlign);
    style->style = static_cast<unsigned short>(style->style & ~CEditText::kUnused);
    // These changes are written into the property itself; a size of 14 becomes 12.
    if (style->size > 12) style->size = static_cast<unsigned short>(style->size - 2);
    if (valid && (style->style & CEditText::kOffscreen) && dialog) {
        offscreen = new COffscreen(CiRect(0, 0, location.Height(), location.Width()), 32, dialog->DrawingDest(), 0,
                                   nullptr);
        if (!offscreen || !offscreen->IsValid()) {
            delete offscreen;
            offscreen = nullptr;
            valid = 0;
        }
        // This forces the first update to draw into the offscreen.
        textChanged = 1;
    }
}

// The copy shares the offscreen without owning it, and only the owner deletes it.
CStaticTextItem::CStaticTextItem(const CStaticTextItem& o)
    : CDialogItem(o), ownProperty(&property), style(StyleOf(property)), offscreen(o.offscreen),
      textChanged(o.textChanged), text(o.text), length(o.length), alignment(o.alignment), ownsOffscreen(0) {}

CStaticTextItem& CStaticTextItem::operator=(const CStaticTextItem& o) {
    if (this == &o) return *this;
    CDialogItem::operator=(o);
    if (ownsOffscreen) delete offscreen;
    ownProperty = &property;
    style = StyleOf(property);
    offscreen = o.offscreen;
    ownsOffscreen = 0;
    textChanged = o.textChanged;
    text = o.text;
    length = o.length;
    alignment = o.alignment;
    return *this;
}

CStaticTextItem::~CStaticTextItem() {
    if (ownsOffscreen) delete offscreen;
    offscreen = nullptr;
}

unsigned char CStaticTextItem::LoadStringA(long id) {
    const char* p = CWindowsEnv::GetResource("stTX", id);
    if (!p) return 0;
    const unsigned long size = CWindowsEnv::GetResourceSize("stTX", id);
    // The buffer grows only when it is too small. It is zeroed first, so a resource without a
    // terminator still ends in a NUL, and the length stops at the first NUL.
    if (text.Size() < size + 1 && !text.Resize(size + 1, 0)) return 0;
    std::memset(text.Get(), 0, text.Size());
    std::memcpy(text.Get(), p, size);
    length = static_cast<long>(std::strlen(text.Get()));
    textChanged = 1;
    return 1;
}

unsigned char CStaticTextItem::SetString(const unsigned char* s, unsigned char redraw) {
    // A null or empty string leaves the buffer untouched but sets the length to 0, so the next
    // update only erases.
    const std::size_t n = s ? std::strlen(reinterpret_cast<const char*>(s)) : 0;
    if (n) {
        if (text.Size() < n + 1 && !text.Resize(static_cast<unsigned long>(n + 1), 0)) return 0;
        std::memset(text.Get(), 0, text.Size());
        // n + 1 bytes carries the terminator across.
        std::memcpy(text.Get(), s, n + 1);
    }
    length = static_cast<long>(n);
    textChanged = 1;
    if (redraw && dialog) HandleUpdate(dialog->DrawingDest());
    return 1;
}

void CStaticTextItem::DrawText(void* dc, const CiRect& r) {
    CPDPort port(dc);
    // The rectangle is filled with the background colour before the text is drawn over it.
    port.EraseRectToColor(r, &style->back);
    short bits = 0;
    if (style->style & CEditText::kBold) bits = static_cast<short>(bits | CPDPort::kBold);
    if (style->style & CEditText::kItalic) bits = static_cast<short>(bits | CPDPort::kItalic);
    port.SetFontMac(static_cast<short>(style->font));
    port.SetFontSize(static_cast<short>(style->size));
    if (bits) port.SetFontStyle(bits, CPDPort::kStyleAdd);
    port.BuildFont();
    port.SetForeColor(style->text);
    port.SetBackColor(style->back);
    port.DrawTextInRect(text.Get(), length, r, alignment);
}

long CStaticTextItem::HandleUpdate(void* destination) {
    if (!destination) return 1;
    if (length == 0) {
        CPDPort port(destination);
        port.EraseRectToColor(location, &style->back);
        return 1;
    }
    if (!offscreen) {
        DrawText(destination, location);
        return 1;
    }
    // The offscreen is drawn again only after a text change; otherwise the cached picture is
    // copied.
    if (textChanged) {
        offscreen->ResetActiveArea();
        DrawText(offscreen->GetCGrafPtr(), CiRect(0, 0, location.Height(), location.Width()));
        textChanged = 0;
    }
    offscreen->SetActiveArea(CiRect(0, 0, location.Height(), location.Width()));
    offscreen->CopyTo(destination, location, SRCCOPY);
    return 1;
}

// --- edit item ----------------------------------------------------------------------------------

CEditTextItem::CEditTextItem(const CDialogItemInit& init, SItemProperty* prop)
    : CDialogItem(init, prop), ownProperty(&property),
      edit(init.dialog ? init.dialog->DestWindow() : nullptr, init.rect, StyleOf(property),
           static_cast<unsigned long>(property.value[6])) {
    // The item's validity is the field's validity.
    valid = edit.IsValid();
}

CEditTextItem::CEditTextItem(const CEditTextItem& o) : CDialogItem(o), ownProperty(&property), edit(o.edit) {}

CEditTextItem& CEditTextItem::operator=(const CEditTextItem& o) {
    CDialogItem::operator=(o);
    ownProperty = &property;
    edit = o.edit;
    return *this;
}

CEditTextItem::~CEditTextItem() {}

long CEditTextItem::HandleMouseDown(const CAppl::CReceiverData*, const C2iVector& point) {
    // A press inside counts as handled; the field's window receives the click through the system.
    return Inside(location, point) ? 1 : 0;
}

// Return (and the keypad Enter key, which gives the same code) and Escape go on to the dialog's
// OK and Cancel; every other key belongs to the field.
long CEditTextItem::HandleKeyDown(const CAppl::CReceiverData* data) {
    const long key = data ? data->keyCode : 0;
    return key == CDialog::kKeyReturn || key == CDialog::kKeyEscape ? 0 : 1;
}
