/*
 * Maps Linux errno values to the program's error numbers in one switch. Several causes can share a
 * number: ENOSPC, EDQUOT and EFBIG all give 61. A value without a case of its own reaches default
 * and gives 57, so callers get a number for every input.
 */
#include "platform/errors.hpp"

#include <cerrno>

namespace kal {

int errorNumberForErrno(int e) {
    switch (e) {
        case ENOENT:
            return err::kFileNotFound;
        case EEXIST:
            return err::kFileExists;
        case ENOSPC:
        case EDQUOT:
        case EFBIG:
            return err::kDiskFull;
        case ENAMETOOLONG:
        case EINVAL:
        case EMFILE:
        case ENFILE:
            return err::kBadFileName;
        case ENXIO:
        case ENODEV:
            return err::kDeviceUnavailable;
        case EROFS:
            return err::kWriteProtected;
        case EAGAIN:
        case EBUSY:
            return err::kDiskNotReady;
        case EACCES:
        case EPERM:
        case EISDIR:
        case ETXTBSY:
            return err::kAccessDenied;
        case ENOTDIR:
        case ELOOP:
            return err::kBadPath;
        case EIO:
        default:
            return err::kDeviceIo;
    }
}

}  // namespace kal
