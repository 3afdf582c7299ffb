// The feather mask's outline, drawn through the graphics engine: a grey image over the mask's
// memory, the polygon filled with the inside level and its border drawn in the outline level.
#include "colour/clrmain.h"
#include "filters/feathermask.h"
#include "gfx/core/context.h"
#include "gfx/core/engine.h"
#include "gfx/core/fillstyle.h"
#include "gfx/core/image.h"
#include "gfx/core/polygon.h"

namespace {

// A grey level as the engine takes it: a custom colour of the 0-255 grey model.
ColorSpec GreyLevel(int value) {
    ColorSpec c = ColorMakeGrey(value);
    c.source = 5;
    c.index = 0;
    return c;
}

}  // namespace

bool FeatherOutlineDraw(uint8_t* mask, int32_t width, int32_t height, int32_t rowBytes, const FeatherPolygon& polygon,
                        int fillValue, int penValue) {
    if (!mask || width <= 0 || height <= 0 || polygon.count < 1 || polygon.count > 7) return false;
    EngineInit();
    GfxContext* gc = GcCreate();
    GfxImage* image = gc ? ImageCreate(IMAGE_GREY, width, height, 0, 0, mask) : nullptr;
    bool drawn = false;
    if (image && image->rowBytes == rowBytes) {
        ImageFillValue(image, 0);
        const ColorSpec fill = GreyLevel(fillValue);
        FillStyle* style = FillStyleCreate(FILL_UNIFORM, 0, 1, &fill, nullptr, &fill, &fill, 0, 0, 0, 0, nullptr,
                                           nullptr, 0);
        if (style) {
            FillStyleFree(GcSetFillStyle(gc, style));
            GfxPoint points[8];
            for (int32_t i = 0; i < polygon.count; ++i) points[i] = {polygon.points[i].x, polygon.points[i].y};
            DrawPolygon(gc, image, points, polygon.count);
            points[polygon.count] = points[0];
            gc->penColor = GreyLevel(penValue);
            DrawPolyline(gc, image, points, polygon.count + 1);
            drawn = true;
        }
    }
    if (image) ImageFree(image);  // the record only: the memory is the mask's
    if (gc) GcFree(gc);
    EngineTerm();
    return drawn;
}
