#pragma once
// The name the account tab shows for a device of the account.
//
// This computer's entry is named after the computer: the desktop's "pretty" host name
// (PRETTY_HOSTNAME in /etc/machine-info, as hostnamectl sets it), else the host name, else
// "This computer". Any other entry is "Computer · " and the first 8 user-perceived characters
// of its identifier (the whole identifier when it is shorter).
//
// Pure apart from currentComputerName(), which reads the system once per process (thread-safe
// first use) and is never refreshed.

#include <QString>
#include <filesystem>

#include "MLEngine/Account/AccountDevice.h"

namespace kelvara {

/// The name of `device`; `computerName` stands for this computer (empty → "This computer").
QString deviceDisplayName(const AccountDevice& device, const QString& computerName);
/// The same with currentComputerName().
QString deviceDisplayName(const AccountDevice& device);

/// This computer's user-visible name, read once; empty when none can be read.
const QString& currentComputerName();

/// The user-visible name from a machine-info file and a host name: PRETTY_HOSTNAME when the
/// file sets a non-blank one (shell-style quotes removed), else the host name (trimmed).
QString computerNameFrom(const std::filesystem::path& machineInfo, const QString& hostName);

}  // namespace kelvara
