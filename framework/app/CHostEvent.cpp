/*
 * Constructs a host event with every field zero or null, so type starts as kStart and both colours
 * as black. Copy and assignment are member-wise: a copy points at the same host buffers,
 * navigators, window and record.
 */
#include "CHostEvent.h"

#include <cstring>

CHostEvent::CHostEvent()
    : type(kStart), family(0), effect(0), interfaceFlag(0), runFlag(0), processArea(0), inputArea(0),
      outputArea(0), maskArea(0), maskExists(0), inRowBytes(0), outRowBytes(0), maskRowBytes(0), totalPlanes(0),
      inPlanes(0), outPlanes(0), inData(nullptr), outData(nullptr), maskData(nullptr), totalImageSize(0),
      imageMode(static_cast<CConversionNavigator::EImagetype>(0)), inputImage(nullptr), outputImage(nullptr),
      maskImage(nullptr), foreColor{0, 0, 0}, backColor{0, 0, 0}, result(0), hostWindow(nullptr),
      hostRecord(nullptr) {}

CHostEvent::CHostEvent(const CHostEvent& o) = default;
CHostEvent& CHostEvent::operator=(const CHostEvent& o) = default;
CHostEvent::~CHostEvent() {}
