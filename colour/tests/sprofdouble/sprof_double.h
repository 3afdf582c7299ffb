// A profile library of our own for the tests: Sprof32.dll with the 27 entry points, simple enough
// that a test can predict every result.
//
// Profiles are small text files (or, for SpXformCreateFromData, the same text in memory):
//
//   SPDOUBLE            first line
//   invert [channel]    255 - value, on every channel or one
//   gain num den        value * num / den, clamped to 0..255, on every channel
//   swap i j            exchange two channels
//   separate            three channels R, G, B to C, M, Y, K with full black replacement
//   combine             four channels C, M, Y, K to R, G, B (255 - min(255, ink + K))
//   gamut channel limit one channel: 255 where the channel is above the limit, else 0
//   append value        one channel more, holding the value (six-ink separations: "separate",
//                       then two appends)
//   identity            nothing
//   @N <operation>      the operation only in transforms got with profile role N
//
// A transform made from a profile applies its operations; combined transforms apply theirs in
// chain order. SpEvaluate reads each pixel's channels through the source layout's channel
// pointers and writes the first channels of the result through the destination's.
//
// Every call appends one line to the file named by SPROF_DOUBLE_LOG:
//   <entry> <name=value ...> tid=<thread id>
// An entry named in SPROF_DOUBLE_REFUSE (names separated by commas) does nothing, logs
// "refused" and answers kSprofDoubleRefused.
#ifndef COLOUR_TESTS_SPROF_DOUBLE_H
#define COLOUR_TESTS_SPROF_DOUBLE_H

#define SPROF_DOUBLE_LOG_VAR "SPROF_DOUBLE_LOG"
#define SPROF_DOUBLE_REFUSE_VAR "SPROF_DOUBLE_REFUSE"

enum {
    kSprofDoubleRefused = 77,
    kSprofDoubleBadArgument = 2,
    kSprofDoubleNoFile = 3,
    kSprofDoubleBadProfile = 4,
};

#endif
