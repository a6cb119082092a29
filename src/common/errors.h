#pragma once

#include <stdexcept>
#include <string>

// Base of every error the program raises on purpose. The message is UTF-8 and
// meant for the user; the application's handler shows it in a message box.
class EKalvunaError : public std::runtime_error {
public:
    explicit EKalvunaError(const std::string& message) : std::runtime_error(message) {}
};

// Every refusal to open a lab file.
class EFailedToOpen : public EKalvunaError {
public:
    using EKalvunaError::EKalvunaError;
};

// A silent abort: unwinds to the event loop and shows nothing. Raised when the
// user cancels a confirmation that must stop the operation that asked.
class EAbort : public EKalvunaError {
public:
    EAbort() : EKalvunaError("Operation aborted") {}
};
