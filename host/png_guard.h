// libpng's errors caught for the host's PNG reader and writer (decode_png.cpp, codec_png.cpp).
//
// libpng reports an error by calling the error function, which does not return: it jumps back to
// the setjmp in Guarded, past libpng's frames and the callbacks'. Whatever runs under Guarded (the
// body, the callbacks) therefore keeps no object that needs destroying across a call into libpng:
// everything that owns memory lives in the caller, and the context holds plain data.
#ifndef FHOST_PNG_GUARD_H
#define FHOST_PNG_GUARD_H

#include <png.h>

#include <csetjmp>
#include <cstring>

namespace fhost {
namespace pngguard {

struct Context {
    char message[256];  // libpng's error, or the callback's own words
    char warning[256];  // the last warning (libpng explains a refused header in warnings first)
    png_uint_32 ioState;  // what libpng was reading when the error came (png_get_io_state)
};

inline void CopyText(char (&dst)[256], const char* text) {
    std::strncpy(dst, text ? text : "", sizeof dst - 1);
    dst[sizeof dst - 1] = '\0';
}

[[noreturn]] inline void OnError(png_structp png, png_const_charp message) {
    auto* ctx = static_cast<Context*>(png_get_error_ptr(png));
    CopyText(ctx->message, message);
    ctx->ioState = png_get_io_state(png);
    png_longjmp(png, 1);
}

inline void OnWarning(png_structp png, png_const_charp message) {
    CopyText(static_cast<Context*>(png_get_error_ptr(png))->warning, message);
}

// Runs `body` with libpng's errors caught: false when libpng (or a callback) reported one. Never
// inlined (it calls setjmp), so the jump lands in this frame.
template <class Body>
__attribute__((noinline)) bool Guarded(png_structp png, Body&& body) {
    if (setjmp(png_jmpbuf(png))) return false;
    body();
    return true;
}

inline bool Contains(const char* text, const char* part) { return std::strstr(text, part) != nullptr; }

}  // namespace pngguard
}  // namespace fhost

#endif
