#pragma once
// The domain and code of a caught error, for log lines that name them beside the error's text
// (the user text says what to do, not which case failed). Never throws.
//
// - std::system_error (file-system errors too): "POSIX" and errno for the generic and system
//   categories, else the category's name and its code;
// - a LocalizedError that names its domain (errorDomain()): that domain and errorCode(), e.g.
//   "PipelineKit.PipelineError" and the case's position, "FFmpeg" and the AVERROR code;
// - another LocalizedError whose user text has the generic form "… (<Module>.<Type> error N.)":
//   that "<Module>.<Type>" and N;
// - anything else: the exception's type name and 0 ("unknown" for a null pointer or a type
//   that is not a std::exception).

#include <exception>
#include <string>

namespace kelvara::detail {

struct ErrorDomainAndCode {
  std::string domain;
  long code = 0;
};

ErrorDomainAndCode errorDomainAndCode(const std::exception_ptr& error) noexcept;

}  // namespace kelvara::detail
