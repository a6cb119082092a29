#pragma once

#include <string>

#include "errors.h"

// Errors of the container archive. Their messages are fixed English texts;
// the program shows them as they are.
class ECompLHAError : public EKalvunaError {
public:
    using EKalvunaError::EKalvunaError;
};

class ECompLHAInvalidHeader : public ECompLHAError {
public:
    using ECompLHAError::ECompLHAError;
};

class ECompLHABadChecksum : public ECompLHAError {
public:
    using ECompLHAError::ECompLHAError;
};

class ECompLHAInvalidHeaderLevel : public ECompLHAError {
public:
    using ECompLHAError::ECompLHAError;
};

class ECompLHAUnrecognizedCompressionMethod : public ECompLHAError {
public:
    using ECompLHAError::ECompLHAError;
};

class EcompLHAEncrypted : public ECompLHAError {
public:
    EcompLHAEncrypted() : ECompLHAError("File is encrypted -- password required") {}
    using ECompLHAError::ECompLHAError;
};

class ECompLHABadCRC : public ECompLHAError {
public:
    ECompLHABadCRC() : ECompLHAError("Bad CRC during expansion -- data may be invalid") {}
};

class ECompLHAInsufficientDiskSpace : public ECompLHAError {
public:
    ECompLHAInsufficientDiskSpace() : ECompLHAError("Disk protected or full during compression") {}
};

// The member's expanded size passes kCompLHAMaxExpandedSize.
class ECompLHAMemberTooLarge : public ECompLHAError {
public:
    using ECompLHAError::ECompLHAError;
};

class ECompLHACouldNotRenameFile : public ECompLHAError {
public:
    using ECompLHAError::ECompLHAError;
};

// Codec errors.
class ELZHBadDecodeTable : public ECompLHAError {
public:
    ELZHBadDecodeTable() : ECompLHAError("Bad decode table in archive!") {}
};

class ECompLHAOperationAborted : public ECompLHAError {
public:
    ECompLHAOperationAborted() : ECompLHAError("Operation cancelled") {}
};

// Raised by the pump when packed data would grow past the source size; the
// archive catches it and stores the member instead.
class EUnableToCompress : public ECompLHAError {
public:
    EUnableToCompress() : ECompLHAError("Could not compress data, will store instead") {}
};
