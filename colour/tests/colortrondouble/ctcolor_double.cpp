// The Colortron II colour conversion double (see colortron_double.h): the spectrum record of the
// driver double carries L*a*b*; it becomes XYZ under D50 and goes back to L*a*b* exactly.
#include "colortron_double.h"

#include <cmath>
#include <cstdio>
#include <string>

#include "instrument_colortron_api.h"

namespace {

// The reference white used in both directions, with Y scaled to 100.
const double kWhite[3] = {96.422, 100.0, 82.521};  // D50

std::string Env(const char* name) {
    char buffer[1024];
    const DWORD n = GetEnvironmentVariableA(name, buffer, sizeof buffer);
    return n > 0 && n < sizeof buffer ? std::string(buffer, n) : std::string();
}

// Unlike the driver double, lines are appended without a lock.
void Log(const std::string& line) {
    const std::string path = Env(COLORTRON_DOUBLE_LOG_VAR);
    if (path.empty()) return;
    const std::string text = line + " tid=" + std::to_string(GetCurrentThreadId()) + "\n";
    if (FILE* f = std::fopen(path.c_str(), "ab")) {
        std::fwrite(text.data(), 1, text.size(), f);
        std::fclose(f);
    }
}

// The inverse of F: the cube above 6/29 and the matching straight line below it.
double Finv(double t) {
    return t > 6.0 / 29.0 ? t * t * t : 3.0 * (6.0 / 29.0) * (6.0 / 29.0) * (t - 4.0 / 29.0);
}

double F(double t) {
    const double d = 6.0 / 29.0;
    // The cube root above (6/29)^3, about 0.008856, and a straight line below it that joins the
    // root at that point.
    return t > d * d * d ? std::cbrt(t) : t / (3.0 * d * d) + 4.0 / 29.0;
}

}  // namespace

extern "C" {

int32_t WINAPI ClSpectrumToXYZ(const CdSpectrum* spectrum, float* x, float* y, float* z, int32_t illuminant) {
    char text[128];
    std::snprintf(text, sizeof text, "ClSpectrumToXYZ size=%u illuminant=%d",
                  spectrum ? unsigned(spectrum->size) : 0u, int(illuminant));
    // The call is logged before its arguments are checked, so rejected calls appear too; the
    // illuminant is only logged and never used.
    Log(text);
    // Any null pointer or a record of the wrong size returns 1 and leaves the outputs untouched.
    if (!spectrum || !x || !y || !z || spectrum->size != sizeof(CdSpectrum)) return 1;
    const double l = spectrum->values[0], a = spectrum->values[1], b = spectrum->values[2];
    // Only the first three bands are read, as L*, a* and b*. For L* 50, fy is 66/116, about 0.569,
    // whose cube 0.184 gives Y about 18.4.
    const double fy = (l + 16.0) / 116.0;
    *x = float(kWhite[0] * Finv(fy + a / 500.0));
    *y = float(kWhite[1] * Finv(fy));
    *z = float(kWhite[2] * Finv(fy - b / 200.0));
    return 0;
}

int32_t WINAPI ClXYZToLab(float x, float y, float z, float* l, float* a, float* b, int32_t illuminant) {
    char text[160];
    std::snprintf(text, sizeof text, "ClXYZToLab x=%.3f y=%.3f z=%.3f illuminant=%d", double(x), double(y),
                  double(z), int(illuminant));
    Log(text);
    if (!l || !a || !b) return 1;
    // This reverses ClSpectrumToXYZ: Y 18.4 gives fy about 0.569 and L* 50 again, so the reading
    // set by the test comes back within float precision.
    const double fx = F(x / kWhite[0]), fy = F(y / kWhite[1]), fz = F(z / kWhite[2]);
    *l = float(116.0 * fy - 16.0);
    *a = float(500.0 * (fx - fy));
    *b = float(200.0 * (fy - fz));
    return 0;
}

}  // extern "C"
