// SPDX-License-Identifier: GPL-3.0-or-later
/* Run-time JPEG libraries that misbehave on purpose, one build per behaviour (TEST_BEHAVIOUR) and
 * one per missing entry point (TEST_OMIT = 1..6 in lookup order). Each counts its calls, which the
 * tests read through ijlTestCalls. */

#include <string.h>
#include <turbojpeg.h>

#include "camvex/ijl15.h"

#define BEHAVIOUR_FAIL_READS 1    /* every read and write fails */
#define BEHAVIOUR_FILL 2          /* honest parameters; the picture becomes bytes of 0x5A */
#define BEHAVIOUR_FOUR_CHANNELS 3 /* the parameter read reports 4 channels */
#define BEHAVIOUR_WIDER 4         /* the parameter read reports one pixel more than the header */

#ifndef TEST_FINAL_STATUS
#define TEST_FINAL_STATUS 0
#endif

enum { kInit, kFree, kReadParams, kReadImage, kWrite, kCallKinds };
static int calls[kCallKinds];

IJL15_API int ijlTestCalls(const char* kind) {
    static const char* const names[kCallKinds] = {"init", "free", "read1", "read3", "write"};
    int i;
    for (i = 0; i < kCallKinds; ++i) {
        if (strcmp(kind, names[i]) == 0) return calls[i];
    }
    return -1;
}

IJL15_API void ijlTestReset(void) { memset(calls, 0, sizeof calls); }

#if TEST_OMIT != 1
IJL15_API int32_t IJL15_CALL ijlInit(IJL15_CORE_PROPERTIES* properties) {
    (void)properties;
    ++calls[kInit];
    return 0;
}
#endif

#if TEST_OMIT != 2
IJL15_API int32_t IJL15_CALL ijlFree(IJL15_CORE_PROPERTIES* properties) {
    (void)properties;
    ++calls[kFree];
    return 0;
}
#endif

#if TEST_OMIT != 3
static int32_t ReadParameters(IJL15_CORE_PROPERTIES* properties) {
    int width = 0, height = 0, subsampling = 0, colourspace = 0;
    tjhandle decompressor = tjInitDecompress();
    const int failed = tjDecompressHeader3(decompressor, properties->JPGBytes, properties->JPGSizeBytes,
                                           &width, &height, &subsampling, &colourspace);
    tjDestroy(decompressor);
    if (failed) return -1;
    properties->JPGWidth = TEST_BEHAVIOUR == BEHAVIOUR_WIDER ? width + 1 : width;
    properties->JPGHeight = height;
    properties->JPGChannels = TEST_BEHAVIOUR == BEHAVIOUR_FOUR_CHANNELS ? 4
                              : colourspace == TJCS_GRAY                ? 1
                                                                        : 3;
    properties->LowLevelBytes = properties->JPGBytes;
    return 0;
}

IJL15_API int32_t IJL15_CALL ijlRead(IJL15_CORE_PROPERTIES* properties, int32_t ioMode) {
    if (ioMode == IJL15_JBUFF_READPARAMS) {
        ++calls[kReadParams];
        return TEST_BEHAVIOUR == BEHAVIOUR_FAIL_READS ? -1 : ReadParameters(properties);
    }
    ++calls[kReadImage];
    if (TEST_BEHAVIOUR == BEHAVIOUR_FAIL_READS || ioMode != IJL15_JBUFF_READWHOLEIMAGE) return -1;
    {
        const int rows = properties->DIBHeight < 0 ? -properties->DIBHeight : properties->DIBHeight;
        const int pitch = properties->DIBWidth * properties->DIBChannels + properties->DIBPadBytes;
        memset(properties->DIBBytes, 0x5A, (size_t)rows * (size_t)pitch);
    }
    return TEST_FINAL_STATUS;
}
#endif

#if TEST_OMIT != 4
IJL15_API int32_t IJL15_CALL ijlWrite(IJL15_CORE_PROPERTIES* properties, int32_t ioMode) {
    (void)ioMode;
    ++calls[kWrite];
    switch (TEST_BEHAVIOUR) {
        case BEHAVIOUR_FILL:
            /* "Success" with bytes that are no JPEG. */
            memset(properties->JPGBytes, 0x5A, 100);
            properties->JPGSizeBytes = 100;
            return 0;
        case BEHAVIOUR_WIDER:
            /* "Success" with a length beyond the buffer it was given. */
            properties->JPGSizeBytes += 4096;
            return 0;
        default:
            return -1;
    }
}
#endif

#if TEST_OMIT != 5
IJL15_API const char* IJL15_CALL ijlGetLibVersion(void) { return "test plugin"; }
#endif

#if TEST_OMIT != 6
IJL15_API const char* IJL15_CALL ijlErrorStr(int32_t status) {
    (void)status;
    return "test plugin error";
}
#endif
