#pragma once
// The one way an error becomes text for a person, and the one way code asks "was this a
// cancellation?".
//
// - Every module error (VideoImportError, ASRError, PipelineError, …) derives from
//   LocalizedError: localizedDescription() is the text a person may read, what() stays the
//   developer's text (case and payload) for logs.
// - CancellationError is deliberately NOT a std::exception, so a broad
//   `catch (const std::exception&)` can never swallow a cancellation by accident; only
//   `catch (...)` sees it, and every such site must rethrow or record it.
// - An engine may report a cancellation in its own terms (AudioExtractionError::cancelled);
//   such an error answers isCancellation() == true, and translatingCancellation()
//   (Platform/Concurrency) turns it into CancellationError at the boundary where a caller treats
//   cancellation as a stop.
//
// Thread-safe, allocation only for the returned texts.

#include <exception>
#include <string>
#include <system_error>
#include <utility>

namespace kelvara::platform {

/// Thrown when the current task is cancelled (checkCancellation(), cancellable waits).
class CancellationError final {
 public:
  const char* what() const noexcept { return "The operation was cancelled."; }
};

/// Base of every module error that reaches people.
class LocalizedError : public std::exception {
 public:
  /// The text a person reads: the Part's user text, or, where the Part gives none, a plain
  /// sentence of what happened and what to do. Never a path, a token or a library's message.
  virtual std::string localizedDescription() const = 0;
  /// True for a case that reports a cancellation in the module's own terms.
  virtual bool isCancellation() const noexcept { return false; }
  /// For log lines: the error's domain ("VideoEngine.AudioExtractionError") and code (its case's
  /// position); an empty domain for an error that names none.
  virtual std::string errorDomain() const { return {}; }
  virtual long errorCode() const noexcept { return 0; }
};

/// A LocalizedError whose one message, written for people, is both its description and what().
/// For platform errors that carry the library's own account of a failure in plain words.
class DescribedError : public LocalizedError {
 public:
  explicit DescribedError(std::string message) : message_(std::move(message)) {}
  std::string localizedDescription() const override { return message_; }
  const char* what() const noexcept override { return message_.c_str(); }

 private:
  std::string message_;
};

/// The generic text the system shows for an error without a text of its own:
/// "The operation couldn’t be completed. (<detail>)" (no parentheses for an empty detail).
std::string genericErrorDescription(const std::string& detail);

/// "The disk is full: free some space, then resume." — every layer's text for ENOSPC,
/// SQLITE_FULL and the like.
extern const char* const diskFullDescription;
/// What a person reads when Kelvara may not write into its own data folder (read-only folder or
/// disk, or a database file it may only read).
extern const char* const dataFolderNotWritableDescription;

/// The text for a person of a system error code (errno values of the generic and system
/// categories; the system's own text inside a plain sentence for any other). `inDataFolder`
/// tells a refused write inside Kelvara's data folder from one elsewhere.
std::string systemErrorDescription(const std::error_code& code, bool inDataFolder = false);

/// The text for a person of any caught error:
///  - LocalizedError: its localizedDescription();
///  - CancellationError: "The operation was cancelled.";
///  - std::system_error (incl. filesystem errors): systemErrorDescription() of its code, told
///    whether a filesystem error's first path lies in Kelvara's data folder (never the path);
///  - std::bad_alloc: that memory ran out;
///  - any other std::exception: the generic text around what();
///  - anything else, or a null pointer: "The operation couldn’t be completed.".
std::string localizedDescription(const std::exception_ptr& error);
std::string localizedDescription(const std::exception& error);

/// True for CancellationError and for a LocalizedError whose isCancellation() is true.
bool isCancellation(const std::exception_ptr& error);

}  // namespace kelvara::platform

namespace kelvara {
// Vocabulary every layer uses: also reachable without the platform prefix.
using platform::CancellationError;
using platform::LocalizedError;
}  // namespace kelvara
