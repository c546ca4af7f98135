// libjpeg error handling shared by the JPEG reader and writer: libjpeg's
// standard error manager whose error exit jumps back to the caller's
// recovery point, so that every libjpeg error becomes a -1 result.
// Include after <cstdio> and <jpeglib.h>.
#pragma once
#include <csetjmp>

namespace DaDor::jpegglue {

struct ErrorManager {
  jpeg_error_mgr pub;
  jmp_buf jump;
};

inline void ErrorExit(j_common_ptr cinfo) { longjmp(reinterpret_cast<ErrorManager*>(cinfo->err)->jump, 1); }
// Warnings and errors are answers, not news: nothing is printed.
inline void OutputMessage(j_common_ptr) {}

inline jpeg_error_mgr* InstallErrorManager(ErrorManager* err) {
  jpeg_std_error(&err->pub);
  err->pub.error_exit = ErrorExit;
  err->pub.output_message = OutputMessage;
  return &err->pub;
}

}  // namespace DaDor::jpegglue
