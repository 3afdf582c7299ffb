// The X-Rite DTP22's validation exchange: before it hands out a reading the instrument asks for
// a password. The host requests the instrument's code (five bytes, sent as ten hexadecimal
// digits), answers with a 16-bit value derived from it, written "%4x" and followed by the answer
// command, and the instrument replies with its confirmation word when the answer is right.
#ifndef COLOUR_INSTRUMENT_DTP22_H
#define COLOUR_INSTRUMENT_DTP22_H

#include <stdint.h>

// The request for the instrument's code (three bytes).
#define DTP22_CODE_REQUEST "PC\r"
// The command that carries the answer: "%4x" DTP22_ANSWER_COMMAND, seven bytes in all.
#define DTP22_ANSWER_COMMAND "PW\r"
// The first word of the instrument's reply to a right answer.
#define DTP22_CONFIRMATION "GRANTED"

enum { kDtp22CodeBytes = 5 };

// The answer to a code: each byte stirred into a rotating 16-bit value with fixed constants.
inline uint16_t Dtp22Answer(const uint8_t code[kDtp22CodeBytes]) {
    uint32_t value = 0x5A3C;
    for (int i = 0; i < kDtp22CodeBytes; ++i) {
        value = ((value << 3) | (value >> 13)) & 0xFFFF;
        value ^= (uint32_t(code[i]) * 0x9Eu + 0x3Bu + uint32_t(i) * 0x1111u) & 0xFFFF;
    }
    return uint16_t(value);
}

#endif
