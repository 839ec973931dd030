#pragma once
// A compound file (OLE2 structured storage) with one stream in its root, as the spreadsheet engine needs it.
//
// The engine writes the whole BIFF stream through this interface and never sees the library behind it
// (libgsf on Linux). Failures are results, never exceptions.
//
// Replacement safety: a file-backed compound file is built under a temporary name in the target's folder
// and renamed over the target only by commit(). Releasing it without a commit (or after a failed write)
// removes the temporary file and leaves whatever stood at the target untouched.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace plova::platform {

/// One stream inside a compound file. Obtained from CompoundFile::createStream; owned by the file.
class CompoundStream {
public:
    virtual ~CompoundStream() = default;

    /// Appends @p size bytes. @return the number of bytes written; fewer than @p size is a failure, after
    /// which the stream accepts nothing more.
    virtual std::size_t write(const void* data, std::size_t size) = 0;

    /// @return the current position, i.e. the number of bytes written so far.
    virtual std::uint64_t position() const = 0;
};

/// A compound file being built. Not copyable; release() or destruction ends it.
class CompoundFile {
public:
    virtual ~CompoundFile() = default;
    CompoundFile(const CompoundFile&) = delete;
    CompoundFile& operator=(const CompoundFile&) = delete;

    /// Starts a compound file that will replace @p path on commit(). The temporary file is created at once
    /// in the target's folder, so a path that cannot be written fails here.
    /// @return nullptr when the file cannot be created (missing folder, no permission, ...).
    static std::unique_ptr<CompoundFile> createFile(const std::filesystem::path& path);

    /// Starts a compound file held in memory; commit() makes its bytes available through image().
    /// @return nullptr when the in-memory storage cannot be created.
    static std::unique_ptr<CompoundFile> createInMemory();

    /// Creates the stream @p name (at most 31 UTF-16 units) in the root storage. Only one stream can be open
    /// at a time; creating a new one finishes the previous one.
    /// @return the stream, owned by this file, or nullptr on failure.
    virtual CompoundStream* createStream(const std::u16string& name) = 0;

    /// Completes the compound file: writes its directory and, for a file, renames it over the target.
    /// @return false when any write failed or the file could not be completed; a file then leaves no trace.
    virtual bool commit() = 0;

    /// Ends the compound file. Without a prior successful commit() everything written is discarded.
    virtual void release() = 0;

    /// The complete compound file image of an in-memory file after a successful commit(); empty otherwise.
    virtual const std::vector<std::uint8_t>& image() const = 0;

protected:
    CompoundFile() = default;
};

} // namespace plova::platform
