/*
 * Finds a domain and code for a caught error by rethrowing it and letting the handlers sort it,
 * system errors first and unknown types last. A localized error is asked for its own domain, then
 * its text is searched, and its type name is the last resort. An outer handler covers failures of
 * the lookup itself.
 */
#include "PipelineKit/internal/ErrorDomain.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <regex>
#include <system_error>
#include <typeinfo>

#include "Platform/Errors/Errors.h"

namespace kelvara::detail {
namespace {

std::string typeName(const std::type_info& type) {
  int status = 0;
  // The demangled name is allocated with malloc, so it must be released with free rather than
  // delete.
  std::unique_ptr<char, decltype(&std::free)> demangled(abi::__cxa_demangle(type.name(), nullptr, nullptr, &status),
                                                        &std::free);
  return status == 0 && demangled ? std::string(demangled.get()) : std::string(type.name());
}

}  // namespace

ErrorDomainAndCode errorDomainAndCode(const std::exception_ptr& error) noexcept {
  try {
    if (!error) return {"unknown", 0};
    try {
      std::rethrow_exception(error);
    } catch (const std::system_error& e) {
      const auto& category = e.code().category();
      if (category == std::generic_category() || category == std::system_category()) return {"POSIX", e.code().value()};
      return {category.name(), e.code().value()};
    } catch (const LocalizedError& e) {
      if (std::string domain = e.errorDomain(); !domain.empty()) return {std::move(domain), e.errorCode()};
      // Matches only at the end of the text: "Failed. (Kit.SomeError error 3.)" gives
      // "Kit.SomeError" and 3.
      static const std::regex generic(R"(\(([A-Za-z0-9_]+\.[A-Za-z0-9_]+) error (-?[0-9]+)\.\)$)");
      const std::string text = e.localizedDescription();
      std::smatch m;
      if (std::regex_search(text, m, generic)) return {m[1].str(), std::strtol(m[2].str().c_str(), nullptr, 10)};
      return {typeName(typeid(e)), 0};
    } catch (const std::exception& e) {
      return {typeName(typeid(e)), 0};
    } catch (...) {
      return {"unknown", 0};
    }
  } catch (...) {
    // Reached when reading the error throws in turn, for example in the regex or an allocation;
    // letting that out of a noexcept function would end the process.
    return {"unknown", 0};
  }
}

}  // namespace kelvara::detail
