#pragma once
// Error numbers: those the failure handler's message table knows, and the
// ones given to Linux errors. Devices report failures by these numbers.

namespace kal {

// Error numbers of the message table, and the ones given to Linux errors.
namespace err {
constexpr int kPrinterTimeout = 24;
constexpr int kPrinterFault = 25;
constexpr int kPaperOut = 27;
constexpr int kFileNotFound = 53;
constexpr int kDeviceIo = 57;
constexpr int kFileExists = 58;
constexpr int kDiskFull = 61;
constexpr int kBadFileName = 67;
constexpr int kDeviceUnavailable = 68;
constexpr int kWriteProtected = 70;
constexpr int kDiskNotReady = 71;
constexpr int kBadSector = 72;
constexpr int kAccessDenied = 75;
constexpr int kBadPath = 76;
}  // namespace err

// The error number of a Linux errno value.
int errorNumberForErrno(int errnoValue);

}  // namespace kal
