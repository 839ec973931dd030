// Compound file over libgsf: GsfOutfileMSOle writing into a GsfOutputStdio (file) or a GsfOutputMemory.
//
// GsfOutputStdio already writes under a temporary name in the target's folder and renames over the target
// when it is closed; closing it with its error flag set removes the temporary file instead. That is how a
// release without commit leaves the target untouched.

#include "platform/CompoundFile.h"

#include <gsf/gsf-outfile-msole.h>
#include <gsf/gsf-outfile.h>
#include <gsf/gsf-output-memory.h>
#include <gsf/gsf-output-stdio.h>
#include <gsf/gsf-output.h>
#include <gsf/gsf-utils.h>

#include <mutex>
#include <vector>

namespace plova::platform {
namespace {

void initGsfOnce()
{
    static std::once_flag once;
    std::call_once(once, [] { gsf_init(); });
}

/// A stream inside the compound file. Small writes are gathered into pieces of kPieceBytes before they go
/// to libgsf: its file sink passes each write on to the system as it comes, so a stream written in
/// record-buffer chunks of 4 KB would otherwise cost one system call per chunk.
class GsfStream final : public CompoundStream {
public:
    static constexpr std::size_t kPieceBytes = std::size_t(1) << 20;

    explicit GsfStream(GsfOutput* output) : m_output(output) {}
    ~GsfStream() override { finish(); }

    std::size_t write(const void* data, std::size_t size) override
    {
        if (m_output == nullptr || m_failed)
            return 0;
        if (size == 0)
            return 0;
        const auto* bytes = static_cast<const guint8*>(data);
        if (m_piece.size() + size > kPieceBytes && !flush())
            return 0;
        if (size >= kPieceBytes) {
            if (!gsf_output_write(m_output, size, bytes)) {
                m_failed = true;
                return 0;
            }
            return size;
        }
        if (m_piece.capacity() < kPieceBytes)
            m_piece.reserve(kPieceBytes);
        m_piece.insert(m_piece.end(), bytes, bytes + size);
        return size;
    }

    std::uint64_t position() const override
    {
        return m_output != nullptr ? static_cast<std::uint64_t>(gsf_output_tell(m_output)) + m_piece.size() : 0;
    }

    bool failed() const { return m_failed; }

    // Closes the stream inside the compound file; false when it could not be completed.
    bool finish()
    {
        if (m_output == nullptr)
            return !m_failed;
        if (!flush() || !gsf_output_close(m_output))
            m_failed = true;
        g_object_unref(m_output);
        m_output = nullptr;
        return !m_failed;
    }

private:
    /// Hands the gathered bytes to libgsf; false (and the stream failed) when it refuses them.
    bool flush()
    {
        if (m_failed)
            return false;
        if (m_piece.empty())
            return true;
        const bool ok = gsf_output_write(m_output, m_piece.size(), m_piece.data());
        m_piece.clear();
        if (!ok)
            m_failed = true;
        return ok;
    }

    GsfOutput* m_output;
    bool m_failed = false;
    std::vector<guint8> m_piece;  // bytes written but not yet handed to libgsf
};

class GsfCompoundFile final : public CompoundFile {
public:
    GsfCompoundFile(GsfOutput* sink, GsfOutfile* root, bool inMemory)
        : m_sink(sink), m_root(root), m_inMemory(inMemory)
    {
    }
    ~GsfCompoundFile() override { release(); }

    CompoundStream* createStream(const std::u16string& name) override
    {
        if (m_root == nullptr || name.empty() || name.size() > 31)
            return nullptr;
        if (m_stream && !m_stream->finish())
            m_failed = true;
        gchar* utf8 = g_utf16_to_utf8(reinterpret_cast<const gunichar2*>(name.data()),
                                      static_cast<glong>(name.size()), nullptr, nullptr, nullptr);
        if (utf8 == nullptr)
            return nullptr;
        GsfOutput* child = gsf_outfile_new_child(m_root, utf8, FALSE);
        g_free(utf8);
        if (child == nullptr)
            return nullptr;
        m_stream = std::make_unique<GsfStream>(child);
        return m_stream.get();
    }

    bool commit() override
    {
        if (m_root == nullptr || m_committed)
            return m_committed;
        bool ok = !m_failed;
        if (m_stream) {
            if (!m_stream->finish() || m_stream->failed())
                ok = false;
        }
        if (!ok) {
            abandonSink();
        } else if (m_inMemory) {
            // Closing the root writes the header, the allocation tables and the directory and closes the sink.
            ok = gsf_output_close(GSF_OUTPUT(m_root));
            const guint8* bytes = gsf_output_memory_get_bytes(GSF_OUTPUT_MEMORY(m_sink));
            const gsf_off_t size = gsf_output_size(m_sink);
            if (ok && bytes != nullptr && size > 0)
                m_image.assign(bytes, bytes + size);
            else
                ok = false;
        } else {
            // For a file, closing the sink renames the temporary file over the target; a failed write on
            // the way leaves the sink's error set, and the sink then deletes the temporary file instead.
            ok = gsf_output_close(GSF_OUTPUT(m_root));
            if (!gsf_output_is_closed(m_sink)) {
                ok = false;
                abandonSink();
            }
        }
        m_committed = ok;
        if (!ok)
            m_image.clear();
        freeObjects();
        return ok;
    }

    void release() override
    {
        if (m_root == nullptr)
            return;
        abandonSink();
        freeObjects();
    }

    const std::vector<std::uint8_t>& image() const override { return m_image; }

private:
    // Ends the file as failed: with the sink's error set, closing the root closes the sink, which for a file
    // deletes its temporary file and never touches the target.
    void abandonSink()
    {
        if (m_stream)
            m_stream->finish();
        if (!gsf_output_is_closed(m_sink))
            gsf_output_set_error(m_sink, 0, "compound file abandoned");
        if (!gsf_output_is_closed(GSF_OUTPUT(m_root)))
            gsf_output_close(GSF_OUTPUT(m_root));
        if (!gsf_output_is_closed(m_sink))
            gsf_output_close(m_sink);
    }

    void freeObjects()
    {
        m_stream.reset();
        if (m_root != nullptr)
            g_object_unref(m_root);
        if (m_sink != nullptr)
            g_object_unref(m_sink);
        m_root = nullptr;
        m_sink = nullptr;
    }

    GsfOutput* m_sink;
    GsfOutfile* m_root;
    bool m_inMemory;
    bool m_failed = false;
    bool m_committed = false;
    std::unique_ptr<GsfStream> m_stream;
    std::vector<std::uint8_t> m_image;
};

std::unique_ptr<CompoundFile> makeOver(GsfOutput* sink, bool inMemory)
{
    GsfOutfile* root = gsf_outfile_msole_new(sink);
    if (root == nullptr) {
        gsf_output_set_error(sink, 0, "compound file not created");
        gsf_output_close(sink);
        g_object_unref(sink);
        return nullptr;
    }
    return std::make_unique<GsfCompoundFile>(sink, root, inMemory);
}

} // namespace

std::unique_ptr<CompoundFile> CompoundFile::createFile(const std::filesystem::path& path)
{
    initGsfOnce();
    if (path.empty())
        return nullptr;
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec))
        return nullptr;
    GError* error = nullptr;
    GsfOutput* sink = gsf_output_stdio_new(path.c_str(), &error);
    if (error != nullptr)
        g_error_free(error);
    if (sink == nullptr)
        return nullptr;
    return makeOver(sink, false);
}

std::unique_ptr<CompoundFile> CompoundFile::createInMemory()
{
    initGsfOnce();
    GsfOutput* sink = gsf_output_memory_new();
    if (sink == nullptr)
        return nullptr;
    return makeOver(sink, true);
}

} // namespace plova::platform
