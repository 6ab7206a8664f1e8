// SPDX-License-Identifier: GPL-3.0-or-later
/* The call contract of a run-time JPEG library that the camvex programs load from their own folder
 * ("libijl15.so" on Linux, "IJL15.DLL" on Windows) and try before libjpeg for every decode and
 * encode. A plugin author compiles against this header and exports the six functions below.
 *
 * Every call gets the address of one property block. The caller zero-fills it before ijlInit and
 * owns it until ijlFree; one block serves one decode or one encode. Calls for different blocks may
 * come from different threads (never two at once for one block), so a library keeps its per-call
 * state in the block (LibraryContext), not in globals.
 *
 * Status: 0 is success, a negative value is failure. A positive value counts as success only as
 * the answer of the whole-image read (IJL15_JBUFF_READWHOLEIMAGE); every other call must return 0.
 * A function must never let a C++ exception or a longjmp escape into the caller.
 *
 * Decode: ijlInit; JPGBytes/JPGSizeBytes = the JPEG stream, ijlRead(IJL15_JBUFF_READPARAMS) fills
 * JPGWidth, JPGHeight, JPGChannels (1 or 3 are decoded, anything else is refused) and LowLevelBytes
 * (the caller copies it into JPGBytes before the next read); the caller fills the DIB fields and
 * calls ijlRead(IJL15_JBUFF_READWHOLEIMAGE); ijlFree. The caller checks the answer against the
 * JPEG's own header and its size limits before it allocates the picture.
 * Encode: ijlInit; DIB fields describe the rows, JPGWidth/JPGHeight/JPGChannels(3)/JPGColor(3)/
 * jquality the wanted JPEG, JPGBytes/JPGSizeBytes the output buffer; ijlWrite(IJL15_JBUFF_WRITEWHOLEIMAGE)
 * stores the JPEG there and sets JPGSizeBytes to its length (which must not exceed the buffer);
 * ijlFree.
 *
 * DIB rows: DIBWidth pixels of DIBChannels bytes each, followed by DIBPadBytes so that every row
 * takes a multiple of 4 bytes; DIBHeight negative means the first row in memory is the top row. */
#ifndef CAMVEX_IJL15_H
#define CAMVEX_IJL15_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* I/O modes of ijlRead and ijlWrite. */
#define IJL15_JBUFF_READPARAMS 1
#define IJL15_JBUFF_READWHOLEIMAGE 3
#define IJL15_JBUFF_WRITEWHOLEIMAGE 9

/* Colour codes of DIBColor and JPGColor. */
#define IJL15_COLOR_BGR 2
#define IJL15_COLOR_YCBCR 3
#define IJL15_COLOR_GRAY 4

/* The property block: 20072 bytes in a 32-bit build, 20104 in a 64-bit one, where the address
 * fields (DIBBytes, JPGFile, JPGBytes, LibraryContext, LowLevelBytes) are 64 bits wide and the
 * fields after each address move up to its alignment. All other fields are 32 bits, host order.
 *
 *   field            32-bit offset   64-bit offset
 *   DIBBytes               4               8
 *   DIBWidth               8              16
 *   DIBHeight             12              20
 *   DIBPadBytes           16              24
 *   DIBChannels           20              28
 *   DIBColor              24              32
 *   JPGFile               32              40
 *   JPGBytes              36              48
 *   JPGSizeBytes          40              56
 *   JPGWidth              44              60
 *   JPGHeight             48              64
 *   JPGChannels           52              68
 *   JPGColor              56              72
 *   jquality              80              96
 *   LibraryContext        84             104
 *   LowLevelBytes      14420           14448
 *   (size)             20072           20104
 *
 * Reserved fields belong to the library; the caller only zero-fills them. */
typedef struct IJL15_CORE_PROPERTIES {
    uint32_t Reserved0;
    uint8_t* DIBBytes; /* first byte of the first row in memory */
    int32_t DIBWidth;
    int32_t DIBHeight;   /* negative: rows top-down */
    int32_t DIBPadBytes; /* bytes after each row's pixels, to a multiple of 4 */
    int32_t DIBChannels; /* 1 or 3 */
    int32_t DIBColor;    /* IJL15_COLOR_BGR for 3 channels, IJL15_COLOR_GRAY for 1 */
    int32_t Reserved28;
    const char* JPGFile;   /* always none: the programs use memory buffers only */
    uint8_t* JPGBytes;     /* decode: the JPEG stream; encode: the output buffer */
    uint32_t JPGSizeBytes; /* decode: stream length; encode: buffer size in, JPEG length out */
    int32_t JPGWidth;
    int32_t JPGHeight;
    int32_t JPGChannels;
    int32_t JPGColor;
    int32_t Reserved60[5];
    int32_t jquality;     /* encode quality, 0 to 100 */
    void* LibraryContext; /* the library's own state between ijlInit and ijlFree */
    uint8_t Reserved88[14332];
    uint8_t* LowLevelBytes; /* set by the parameter read; the caller copies it into JPGBytes */
    uint8_t Reserved14424[5648];
} IJL15_CORE_PROPERTIES;

#ifdef __cplusplus
#define IJL15_STATIC_ASSERT(condition, text) static_assert(condition, text)
#else
#define IJL15_STATIC_ASSERT(condition, text) _Static_assert(condition, text)
#endif

#define IJL15_CHECK_LAYOUT(field, at32, at64)                                                             \
    IJL15_STATIC_ASSERT(                                                                                  \
        offsetof(IJL15_CORE_PROPERTIES, field) == (sizeof(void*) == 4 ? (size_t)(at32) : (size_t)(at64)), \
        "IJL15_CORE_PROPERTIES: " #field " is not at its published offset")
IJL15_CHECK_LAYOUT(DIBBytes, 4, 8);
IJL15_CHECK_LAYOUT(DIBWidth, 8, 16);
IJL15_CHECK_LAYOUT(DIBHeight, 12, 20);
IJL15_CHECK_LAYOUT(DIBPadBytes, 16, 24);
IJL15_CHECK_LAYOUT(DIBChannels, 20, 28);
IJL15_CHECK_LAYOUT(DIBColor, 24, 32);
IJL15_CHECK_LAYOUT(JPGFile, 32, 40);
IJL15_CHECK_LAYOUT(JPGBytes, 36, 48);
IJL15_CHECK_LAYOUT(JPGSizeBytes, 40, 56);
IJL15_CHECK_LAYOUT(JPGWidth, 44, 60);
IJL15_CHECK_LAYOUT(JPGHeight, 48, 64);
IJL15_CHECK_LAYOUT(JPGChannels, 52, 68);
IJL15_CHECK_LAYOUT(JPGColor, 56, 72);
IJL15_CHECK_LAYOUT(jquality, 80, 96);
IJL15_CHECK_LAYOUT(LibraryContext, 84, 104);
IJL15_CHECK_LAYOUT(LowLevelBytes, 14420, 14448);
IJL15_STATIC_ASSERT(sizeof(IJL15_CORE_PROPERTIES) == (sizeof(void*) == 4 ? 20072u : 20104u),
                    "IJL15_CORE_PROPERTIES does not have its published size");
#undef IJL15_CHECK_LAYOUT

#if defined(_WIN32)
#define IJL15_API __declspec(dllexport)
#define IJL15_CALL __stdcall
#else
#define IJL15_API __attribute__((visibility("default")))
#define IJL15_CALL
#endif

/* The six entry points, looked up by these names. ijlGetLibVersion and ijlErrorStr are looked up
 * at start-up but not called by the programs. */
IJL15_API int32_t IJL15_CALL ijlInit(IJL15_CORE_PROPERTIES* properties);
IJL15_API int32_t IJL15_CALL ijlFree(IJL15_CORE_PROPERTIES* properties);
IJL15_API int32_t IJL15_CALL ijlRead(IJL15_CORE_PROPERTIES* properties, int32_t ioMode);
IJL15_API int32_t IJL15_CALL ijlWrite(IJL15_CORE_PROPERTIES* properties, int32_t ioMode);
IJL15_API const char* IJL15_CALL ijlGetLibVersion(void);
IJL15_API const char* IJL15_CALL ijlErrorStr(int32_t status);

/* The same entry points as the caller holds them after looking them up. */
typedef int32_t(IJL15_CALL* IJL15_INIT_FN)(IJL15_CORE_PROPERTIES*);
typedef int32_t(IJL15_CALL* IJL15_FREE_FN)(IJL15_CORE_PROPERTIES*);
typedef int32_t(IJL15_CALL* IJL15_READ_FN)(IJL15_CORE_PROPERTIES*, int32_t);
typedef int32_t(IJL15_CALL* IJL15_WRITE_FN)(IJL15_CORE_PROPERTIES*, int32_t);
typedef const char*(IJL15_CALL* IJL15_GETLIBVERSION_FN)(void);
typedef const char*(IJL15_CALL* IJL15_ERRORSTR_FN)(int32_t);

#ifdef __cplusplus
}
#endif

#endif /* CAMVEX_IJL15_H */
