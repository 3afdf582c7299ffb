// PNG, BMP, GIF and TGA through the Windows Imaging Component, reading and writing the host's own
// file handles through a small stream object.
#include "codecs.h"

#include <windows.h>
#include <objbase.h>
#include <wincodec.h>

#include <algorithm>
#include <cstdio>

namespace fhost {
namespace {

// Holds one COM reference.
template <typename T>
class Ref {
public:
    Ref() = default;
    // Releases the reference if one is held; copying is deleted, so each reference is released
    // once.
    ~Ref() { if (p_) p_->Release(); }
    Ref(const Ref&) = delete;
    Ref& operator=(const Ref&) = delete;
    // Hands out the pointer's own address, so a COM call that creates an object can fill this Ref
    // directly.
    T** operator&() { return &p_; }
    T* operator->() const { return p_; }
    T* get() const { return p_; }

private:
    T* p_ = nullptr;
};

// An IStream over a file handle the host owns. It lives on the caller's stack: every object that
// takes a reference to it is released before it goes.
class HandleStream final : public IStream {
public:
    // The handle is set back to its start, so reading or writing begins at byte 0 wherever an
    // earlier use left the file pointer.
    HandleStream(void* handle, AtomicFileWriter* writer) : handle_(static_cast<HANDLE>(handle)), writer_(writer) {
        LARGE_INTEGER zero{};
        SetFilePointerEx(handle_, zero, nullptr, FILE_BEGIN);
    }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
        if (!out) return E_POINTER;
        if (riid == IID_IUnknown || riid == IID_ISequentialStream || riid == IID_IStream) {
            *out = static_cast<IStream*>(this);
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    // The counts are constants and nothing is ever deleted: the object lives on the caller's
    // stack, and its scope alone decides its lifetime.
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }

    // A short read returns S_FALSE with the byte count in done; at the end of the file, got is 0.
    HRESULT STDMETHODCALLTYPE Read(void* data, ULONG count, ULONG* done) override {
        DWORD got = 0;
        if (!ReadFile(handle_, data, count, &got, nullptr)) return STG_E_READFAULT;
        if (done) *done = got;
        return got == count ? S_OK : S_FALSE;
    }
    // With no writer (decoding) every write is refused. A failed or short write stores the system
    // error on the writer, and WicEncode checks that after the commits.
    HRESULT STDMETHODCALLTYPE Write(const void* data, ULONG count, ULONG* done) override {
        if (!writer_) return STG_E_ACCESSDENIED;
        DWORD put = 0;
        if (!WriteFile(handle_, data, count, &put, nullptr) || put != count) {
            writer_->MarkFailed(GetLastError());
            return STG_E_WRITEFAULT;
        }
        if (done) *done = put;
        return S_OK;
    }
    // The origin is passed to SetFilePointerEx unchanged: STREAM_SEEK_SET, CUR and END have the
    // same values as FILE_BEGIN, CURRENT and END.
    HRESULT STDMETHODCALLTYPE Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* position) override {
        LARGE_INTEGER now;
        if (!SetFilePointerEx(handle_, move, &now, origin)) return STG_E_INVALIDFUNCTION;
        if (position) position->QuadPart = ULONGLONG(now.QuadPart);
        return S_OK;
    }
    // Resizing, copying, reverting and cloning are not offered.
    HRESULT STDMETHODCALLTYPE SetSize(ULARGE_INTEGER) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE CopyTo(IStream*, ULARGE_INTEGER, ULARGE_INTEGER*, ULARGE_INTEGER*) override {
        return E_NOTIMPL;
    }
    // Writes go straight to the handle with nothing buffered, so a commit has nothing to do.
    HRESULT STDMETHODCALLTYPE Commit(DWORD) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE Revert() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return STG_E_INVALIDFUNCTION; }
    HRESULT STDMETHODCALLTYPE UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return STG_E_INVALIDFUNCTION; }
    // Only the type and the size are filled in; the zeroing leaves the name null whatever flags
    // are asked for.
    HRESULT STDMETHODCALLTYPE Stat(STATSTG* stat, DWORD) override {
        if (!stat) return E_POINTER;
        ZeroMemory(stat, sizeof *stat);
        stat->type = STGTY_STREAM;
        LARGE_INTEGER size;
        if (!GetFileSizeEx(handle_, &size)) return STG_E_ACCESSDENIED;
        stat->cbSize.QuadPart = ULONGLONG(size.QuadPart);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Clone(IStream**) override { return E_NOTIMPL; }

private:
    HANDLE handle_;
    AtomicFileWriter* writer_;
};

// The factory is created on the first call, in a thread-safe static initialiser, and then kept for
// the process. A failure is kept too: later calls report the same HRESULT without trying again.
IWICImagingFactory* Factory(std::string& error) {
    static IWICImagingFactory* factory = nullptr;
    static HRESULT made = [] {
        CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);  // already initialised is fine
        return CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IWICImagingFactory,
                                reinterpret_cast<void**>(&factory));
    }();
    if (FAILED(made) || !factory) {
        char text[80];
        // When made succeeded but no factory came back, the code shown is the success code.
        std::snprintf(text, sizeof text, "the imaging component is not available (0x%08lX)", static_cast<unsigned long>(made));
        error = text;
        return nullptr;
    }
    return factory;
}

// Common imaging-component HRESULTs become words for the messages; any other is shown in
// hexadecimal.
std::string Describe(HRESULT hr) {
    switch (hr) {
    case WINCODEC_ERR_BADIMAGE: return "bad image data";
    case WINCODEC_ERR_BADHEADER: return "bad header";
    case WINCODEC_ERR_FRAMEMISSING: return "no picture in the file";
    case WINCODEC_ERR_BADSTREAMDATA: return "bad data";
    case WINCODEC_ERR_STREAMREAD: return "the file ends too early";
    case WINCODEC_ERR_UNSUPPORTEDPIXELFORMAT: return "unsupported pixel format";
    case WINCODEC_ERR_IMAGESIZEOUTOFRANGE: return "image size out of range";
    case E_OUTOFMEMORY: return "out of memory";
    default: {
        char text[64];
        std::snprintf(text, sizeof text, "imaging component error 0x%08lX", static_cast<unsigned long>(hr));
        return text;
    }
    }
}

// Covers grey at every depth. Only 8-bit grey is read as it stands; the others go through the
// converter and are still kept as Mode::Grey.
bool IsGreyFormat(const WICPixelFormatGUID& f) {
    return f == GUID_WICPixelFormatBlackWhite || f == GUID_WICPixelFormat2bppGray || f == GUID_WICPixelFormat4bppGray ||
           f == GUID_WICPixelFormat8bppGray || f == GUID_WICPixelFormat16bppGray;
}

// RGB <-> BGR, three bytes a pixel.
void SwapRedBlue(const uint8_t* src, uint8_t* dst, size_t pixels) {
    for (size_t i = 0; i < pixels; ++i, src += 3, dst += 3) {
        const uint8_t r = src[0], g = src[1], b = src[2];
        dst[0] = b;
        dst[1] = g;
        dst[2] = r;
    }
}

}  // namespace

// noDecoder is set when the imaging component is missing or no codec recognises the file. This
// tells those cases apart from a file that was recognised but is damaged.
bool WicDecode(FileReader& file, ImageBuilder& builder, bool& noDecoder, std::string& error) {
    noDecoder = false;
    IWICImagingFactory* factory = Factory(error);
    if (!factory) {
        noDecoder = true;
        return false;
    }
    // No writer: the stream is read-only.
    HandleStream stream(file.handle(), nullptr);
    Ref<IWICBitmapDecoder> decoder;
    HRESULT hr = factory->CreateDecoderFromStream(&stream, nullptr, WICDecodeMetadataCacheOnDemand, &decoder);
    if (hr == WINCODEC_ERR_COMPONENTNOTFOUND) {
        noDecoder = true;
        error = "not a readable image (unknown format)";
        return false;
    }
    Ref<IWICBitmapFrameDecode> frame;
    // Each call runs only if every earlier one succeeded, so the single check below covers them
    // all.
    if (SUCCEEDED(hr)) hr = decoder->GetFrame(0, &frame);
    UINT w = 0, h = 0;
    WICPixelFormatGUID format{};
    if (SUCCEEDED(hr)) hr = frame->GetSize(&w, &h);
    if (SUCCEEDED(hr)) hr = frame->GetPixelFormat(&format);
    if (FAILED(hr)) {
        error = "damaged image (" + Describe(hr) + ")";
        return false;
    }
    // The sizes are clamped before the conversion to long, so a huge UINT cannot wrap into a small
    // or negative value; a clamped one still stays large.
    if (!ImageSizeInRange(long(std::min<UINT>(w, 100000)), long(std::min<UINT>(h, 100000)))) {
        error = "image size out of range";
        return false;
    }
    // 8-bit grey, 24-bit BGR and 32-bit BGRA are taken as they come; every other format goes through
    // the converter to 32-bit BGRA (the one target it serves from every source), whose alpha is dropped.
    const bool grey = IsGreyFormat(format);
    // Pixels are read from the frame, or from the converter once one is set up.
    IWICBitmapSource* source = frame.get();
    Ref<IWICFormatConverter> converter;
    WICPixelFormatGUID delivered = format;
    if (format != GUID_WICPixelFormat8bppGray && format != GUID_WICPixelFormat24bppBGR &&
        format != GUID_WICPixelFormat32bppBGRA) {
        delivered = GUID_WICPixelFormat32bppBGRA;
        hr = factory->CreateFormatConverter(&converter);
        if (SUCCEEDED(hr))
            hr = converter->Initialize(frame.get(), delivered, WICBitmapDitherTypeNone, nullptr, 0.0,
                                       WICBitmapPaletteTypeCustom);
        if (FAILED(hr)) {
            error = "damaged image (" + Describe(hr) + ")";
            return false;
        }
        source = converter.get();
    }
    // Bytes per delivered pixel: 8-bit grey 1, 24-bit BGR 3, everything converted 4.
    const int bytes = delivered == GUID_WICPixelFormat8bppGray ? 1 : delivered == GUID_WICPixelFormat24bppBGR ? 3 : 4;
    if (!builder.Begin(int(w), int(h), grey ? Mode::Grey : Mode::RGB, error)) return false;
    // Rows are packed: for example, w = 1000 delivered as BGRA gives a stride of 4000 bytes.
    const UINT stride = w * UINT(bytes);
    // In strips, so that the file mode's rows and the converted ones never both exist whole.
    const int strip = std::min(builder.MaxRows(), ImageStrips::kRows);
    // Only 4-byte pixels need this strip buffer. One-byte grey and 3-byte BGR rows have the
    // builder's own row size and are copied straight into its rows.
    std::vector<uint8_t> bgra(bytes == 4 ? size_t(stride) * strip : 0);
    for (int y = 0; y < int(h); y += strip) {
        const int n = std::min(strip, int(h) - y);
        uint8_t* rows = builder.Rows(y, n);
        // The rectangle covers the full width, rows y to y + n - 1.
        const WICRect rect{0, y, int(w), n};
        hr = source->CopyPixels(&rect, stride, stride * UINT(n), bytes == 4 ? bgra.data() : rows);
        if (FAILED(hr)) {
            error = "damaged image (" + Describe(hr) + ")";
            return false;
        }
        if (bytes == 3) {
            // BGR is turned into RGB in place in the builder's rows.
            SwapRedBlue(rows, rows, size_t(w) * n);
        } else if (bytes == 4 && grey) {
            // A grey image delivered as BGRA keeps only the green byte of each pixel as its grey
            // sample.
            const uint8_t* p = bgra.data();
            for (size_t i = 0, count = size_t(w) * n; i < count; ++i, p += 4) rows[i] = p[1];
        } else if (bytes == 4) {
            const uint8_t* p = bgra.data();
            // BGRA becomes RGB: byte 2 is red, 1 green and 0 blue, and the alpha byte is skipped.
            for (size_t i = 0, count = size_t(w) * n; i < count; ++i, p += 4, rows += 3) {
                rows[0] = p[2];
                rows[1] = p[1];
                rows[2] = p[0];
            }
        }
        // Each strip is handed over as soon as it is filled.
        builder.Done(y, n);
    }
    return true;
}

bool WicEncode(const std::string& kind, const Image& image, AtomicFileWriter& out, std::string& error) {
    IWICImagingFactory* factory = Factory(error);
    if (!factory) return false;
    // Any kind other than "png" is written as BMP.
    const bool png = kind == "png";
    // The writer is passed so that a failed write is recorded on it.
    HandleStream stream(out.handle(), &out);
    Ref<IWICBitmapEncoder> encoder;
    Ref<IWICBitmapFrameEncode> frame;
    Ref<IPropertyBag2> options;
    HRESULT hr = factory->CreateEncoder(png ? GUID_ContainerFormatPng : GUID_ContainerFormatBmp, nullptr, &encoder);
    if (SUCCEEDED(hr)) hr = encoder->Initialize(&stream, WICBitmapEncoderNoCache);
    if (SUCCEEDED(hr)) hr = encoder->CreateNewFrame(&frame, &options);
    if (SUCCEEDED(hr) && png && options.get()) {
        // Rows stored unfiltered: the compressor's time goes into the pixels, not into trying filters.
        PROPBAG2 option{};
        option.pstrName = const_cast<LPOLESTR>(L"FilterOption");
        VARIANT value;
        VariantInit(&value);
        value.vt = VT_UI1;
        value.bVal = WICPngFilterNone;
        options->Write(1, &option, &value);  // an encoder without the option keeps its own choice
    }
    // The frame is initialised with the options bag after the option is written, and before its
    // size, resolution and format are set.
    if (SUCCEEDED(hr)) hr = frame->Initialize(options.get());
    if (SUCCEEDED(hr)) hr = frame->SetSize(UINT(image.width), UINT(image.height));
    if (SUCCEEDED(hr)) hr = frame->SetResolution(image.hres, image.vres);
    // Only a grey image written as PNG is asked for 8-bit grey; every other image is asked for
    // 24-bit BGR, so a grey BMP is written in colour.
    WICPixelFormatGUID format = png && image.mode == Mode::Grey ? GUID_WICPixelFormat8bppGray : GUID_WICPixelFormat24bppBGR;
    // SetPixelFormat may replace the format with the nearest one the encoder supports; the checks
    // below accept what comes back.
    if (SUCCEEDED(hr)) hr = frame->SetPixelFormat(&format);
    if (FAILED(hr)) {
        error = Describe(hr);
        return false;
    }
    Mode mode;
    bool swap = false;
    // Accepted results: 8-bit grey, 24-bit BGR (rows swapped from RGB) and 24-bit RGB (rows passed
    // as they are).
    if (format == GUID_WICPixelFormat8bppGray) {
        mode = Mode::Grey;
    } else if (format == GUID_WICPixelFormat24bppBGR || format == GUID_WICPixelFormat24bppRGB) {
        mode = Mode::RGB;
        swap = format == GUID_WICPixelFormat24bppBGR;
    } else {
        error = "the encoder takes no 8-bit grey or colour pixels";
        return false;
    }
    ImageStrips strips(image, mode);
    // Room for one full strip of swapped rows, reused for every strip.
    std::vector<uint8_t> swapped(swap ? strips.rowBytes() * ImageStrips::kRows : 0);
    // The loop stops at the first failed write, and its HRESULT is reported below.
    for (int y = 0; y < image.height && SUCCEEDED(hr); y += ImageStrips::kRows) {
        const int n = std::min(ImageStrips::kRows, image.height - y);
        const uint8_t* rows = strips.Rows(y, n);
        if (swap) {
            SwapRedBlue(rows, swapped.data(), size_t(image.width) * n);
            rows = swapped.data();
        }
        const UINT stride = UINT(strips.rowBytes());
        hr = frame->WritePixels(UINT(n), stride, stride * UINT(n), const_cast<BYTE*>(rows));
    }
    // The frame is committed before the encoder, and each commit only after everything before it
    // succeeded.
    if (SUCCEEDED(hr)) hr = frame->Commit();
    if (SUCCEEDED(hr)) hr = encoder->Commit();
    // A write failure recorded by the stream takes precedence over the HRESULT, so the message is
    // about the file rather than the codec.
    if (FAILED(hr) || out.failed()) {
        error = out.failed() ? "the file could not be written" : Describe(hr);
        return false;
    }
    return true;
}

}  // namespace fhost
