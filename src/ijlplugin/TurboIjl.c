// SPDX-License-Identifier: GPL-3.0-or-later
/* A run-time JPEG library for the camvex programs, on libjpeg-turbo's TurboJPEG API. It decodes and
 * encodes whole images between memory buffers: ijlRead with IJL15_JBUFF_READPARAMS and
 * IJL15_JBUFF_READWHOLEIMAGE, ijlWrite with IJL15_JBUFF_WRITEWHOLEIMAGE. Replace it by any library
 * with the same contract (include/camvex/ijl15.h). */

#include <limits.h>
#include <stdlib.h>
#include <string.h>
#include <turbojpeg.h>

#include "camvex/ijl15.h"

enum {
    kOk = 0,
    kBadArgument = -1,
    kUnsupportedMode = -2,
    kOutOfMemory = -3,
    kLibraryFailed = -4,
    kCorruptData = -5,
    kBufferTooSmall = -6,
};

/* Per block: one TurboJPEG handle of each direction, made when first needed. */
typedef struct Context {
    tjhandle decompressor;
    tjhandle compressor;
} Context;

static Context* ContextOf(IJL15_CORE_PROPERTIES* properties) {
    return properties == NULL ? NULL : (Context*)properties->LibraryContext;
}

IJL15_API int32_t IJL15_CALL ijlInit(IJL15_CORE_PROPERTIES* properties) {
    Context* context;
    if (properties == NULL) return kBadArgument;
    context = (Context*)calloc(1, sizeof(Context));
    if (context == NULL) return kOutOfMemory;
    properties->LibraryContext = context;
    return kOk;
}

IJL15_API int32_t IJL15_CALL ijlFree(IJL15_CORE_PROPERTIES* properties) {
    Context* context = ContextOf(properties);
    if (context == NULL) return kBadArgument;
    if (context->decompressor != NULL) tjDestroy(context->decompressor);
    if (context->compressor != NULL) tjDestroy(context->compressor);
    free(context);
    properties->LibraryContext = NULL;
    return kOk;
}

/* The rows the caller described: pixel format, pitch and row order for TurboJPEG. */
static int DescribeDib(const IJL15_CORE_PROPERTIES* properties, int* pixelFormat, int* pitch, int* flags) {
    if (properties->DIBBytes == NULL || properties->DIBWidth <= 0 || properties->DIBHeight == 0 ||
        properties->DIBPadBytes < 0 || properties->DIBPadBytes > 3) {
        return 0;
    }
    if (properties->DIBChannels == 3 && properties->DIBColor == IJL15_COLOR_BGR) {
        *pixelFormat = TJPF_BGR;
    } else if (properties->DIBChannels == 1 && properties->DIBColor == IJL15_COLOR_GRAY) {
        *pixelFormat = TJPF_GRAY;
    } else {
        return 0;
    }
    *pitch = properties->DIBWidth * properties->DIBChannels + properties->DIBPadBytes;
    /* The accurate transform, as libjpeg decodes and encodes by default. */
    *flags = TJFLAG_ACCURATEDCT | (properties->DIBHeight > 0 ? TJFLAG_BOTTOMUP : 0);
    return 1;
}

static int32_t ReadParameters(Context* context, IJL15_CORE_PROPERTIES* properties) {
    int width = 0, height = 0, subsampling = 0, colourspace = 0;
    if (tjDecompressHeader3(context->decompressor, properties->JPGBytes, properties->JPGSizeBytes, &width,
                            &height, &subsampling, &colourspace) != 0) {
        return kLibraryFailed;
    }
    properties->JPGWidth = width;
    properties->JPGHeight = height;
    switch (colourspace) {
        case TJCS_GRAY:
            properties->JPGChannels = 1;
            properties->JPGColor = IJL15_COLOR_GRAY;
            break;
        case TJCS_CMYK:
        case TJCS_YCCK:
            properties->JPGChannels = 4;
            properties->JPGColor = 0;
            break;
        default:
            properties->JPGChannels = 3;
            properties->JPGColor = IJL15_COLOR_YCBCR;
            break;
    }
    /* The whole-image read starts from the beginning of the stream again. */
    properties->LowLevelBytes = properties->JPGBytes;
    return kOk;
}

static int32_t ReadWholeImage(Context* context, IJL15_CORE_PROPERTIES* properties) {
    int pixelFormat = 0, pitch = 0, flags = 0, width = 0, height = 0, subsampling = 0, colourspace = 0;
    if (!DescribeDib(properties, &pixelFormat, &pitch, &flags)) return kBadArgument;
    /* The rows must hold exactly the picture: TurboJPEG writes width x height pixels. */
    if (tjDecompressHeader3(context->decompressor, properties->JPGBytes, properties->JPGSizeBytes, &width,
                            &height, &subsampling, &colourspace) != 0) {
        return kLibraryFailed;
    }
    if (width != properties->DIBWidth || height != abs(properties->DIBHeight)) return kBadArgument;
    if (tjDecompress2(context->decompressor, properties->JPGBytes, properties->JPGSizeBytes,
                      properties->DIBBytes, width, pitch, height, pixelFormat,
                      flags | TJFLAG_STOPONWARNING) != 0) {
        /* Corrupt data is left to the caller's own decoder, which reports it as such. */
        return tjGetErrorCode(context->decompressor) == TJERR_WARNING ? kCorruptData : kLibraryFailed;
    }
    return kOk;
}

IJL15_API int32_t IJL15_CALL ijlRead(IJL15_CORE_PROPERTIES* properties, int32_t ioMode) {
    Context* context = ContextOf(properties);
    if (context == NULL || properties->JPGBytes == NULL || properties->JPGSizeBytes == 0) return kBadArgument;
    if (context->decompressor == NULL) context->decompressor = tjInitDecompress();
    if (context->decompressor == NULL) return kOutOfMemory;
    switch (ioMode) {
        case IJL15_JBUFF_READPARAMS:
            return ReadParameters(context, properties);
        case IJL15_JBUFF_READWHOLEIMAGE:
            return ReadWholeImage(context, properties);
        default:
            return kUnsupportedMode;
    }
}

IJL15_API int32_t IJL15_CALL ijlWrite(IJL15_CORE_PROPERTIES* properties, int32_t ioMode) {
    Context* context = ContextOf(properties);
    int pixelFormat = 0, pitch = 0, flags = 0, quality, subsampling;
    unsigned char* jpeg = NULL;
    unsigned long jpegSize = 0, bound;
    if (context == NULL || properties->JPGBytes == NULL) return kBadArgument;
    if (ioMode != IJL15_JBUFF_WRITEWHOLEIMAGE) return kUnsupportedMode;
    if (!DescribeDib(properties, &pixelFormat, &pitch, &flags)) return kBadArgument;
    if (context->compressor == NULL) context->compressor = tjInitCompress();
    if (context->compressor == NULL) return kOutOfMemory;
    quality = properties->jquality < 1 ? 1 : properties->jquality > 100 ? 100 : properties->jquality;
    /* 4:2:0 for colour, the libjpeg default. The output goes into one buffer of TurboJPEG's
     * worst-case size (only the pages written are touched) rather than one that grows by doubling
     * and copying. */
    subsampling = pixelFormat == TJPF_GRAY ? TJSAMP_GRAY : TJSAMP_420;
    bound = tjBufSize(properties->DIBWidth, abs(properties->DIBHeight), subsampling);
    if (bound == (unsigned long)-1 || bound > INT_MAX) return kBadArgument;
    jpeg = tjAlloc((int)bound);
    if (jpeg == NULL) return kOutOfMemory;
    jpegSize = bound;
    if (tjCompress2(context->compressor, properties->DIBBytes, properties->DIBWidth, pitch,
                    abs(properties->DIBHeight), pixelFormat, &jpeg, &jpegSize, subsampling, quality,
                    flags | TJFLAG_NOREALLOC) != 0) {
        tjFree(jpeg);
        return kLibraryFailed;
    }
    if (jpegSize > properties->JPGSizeBytes) {
        tjFree(jpeg);
        return kBufferTooSmall;
    }
    memcpy(properties->JPGBytes, jpeg, jpegSize);
    properties->JPGSizeBytes = (uint32_t)jpegSize;
    tjFree(jpeg);
    return kOk;
}

IJL15_API const char* IJL15_CALL ijlGetLibVersion(void) {
    return "camvex TurboJPEG plugin 1.0 (libjpeg-turbo)";
}

IJL15_API const char* IJL15_CALL ijlErrorStr(int32_t status) {
    switch (status) {
        case kOk:
            return "no error";
        case kBadArgument:
            return "invalid properties";
        case kUnsupportedMode:
            return "unsupported I/O mode";
        case kOutOfMemory:
            return "out of memory";
        case kLibraryFailed:
            return "the JPEG codec failed";
        case kCorruptData:
            return "corrupt JPEG data";
        case kBufferTooSmall:
            return "output buffer too small";
        default:
            return "unknown status";
    }
}
