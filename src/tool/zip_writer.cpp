#include "zip_writer.h"

#include "errors.h"
#include "file_io.h"
#include "xls_biff8.h"

#include <gsf/gsf-output-memory.h>
#include <gsf/gsf-outfile-zip.h>
#include <gsf/gsf-output.h>

#include <string>

namespace {

// The message for a failed step, with libgsf's reason where it gave one.
std::string ZipError(const char* what, const GError* error)
{
    std::string message = std::string("The workbook could not be written: ") + what;
    if (error != nullptr)
        message += std::string(": ") + error->message;
    return message;
}

[[noreturn]] void ZipFailed(GsfOutput* output, const char* what)
{
    throw EKalvunaError(ZipError(what, gsf_output_error(output)));
}

} // namespace

TZipWriter::TZipWriter(TFileReplacement& out, int level) : m_out(out), m_level(level)
{
    xls::GsfInitOnce();
    m_memory = gsf_output_memory_new();
    GError* error = nullptr;
    m_zip = gsf_outfile_zip_new(m_memory, &error);
    if (m_zip == nullptr) {
        const std::string message = ZipError("no zip archive", error);
        g_clear_error(&error);
        g_object_unref(m_memory);
        throw EKalvunaError(message);
    }
}

TZipWriter::~TZipWriter()
{
    if (m_member != nullptr) {
        gsf_output_close(m_member);
        g_object_unref(m_member);
    }
    if (!gsf_output_is_closed(GSF_OUTPUT(m_zip)))
        gsf_output_close(GSF_OUTPUT(m_zip));
    g_object_unref(m_zip);
    g_object_unref(m_memory);
}

void TZipWriter::Begin(std::string_view name)
{
    if (m_member != nullptr || gsf_output_is_closed(GSF_OUTPUT(m_zip)))
        throw EKalvunaError("Internal error: a zip member was begun while another was open.");
    const std::string member(name);
    m_member = gsf_outfile_new_child_full(m_zip, member.c_str(), FALSE, "compression-level", GSF_ZIP_DEFLATED,
                                         "deflate-level", m_level, nullptr);
    if (m_member == nullptr)
        ZipFailed(GSF_OUTPUT(m_zip), "no member");
}

void TZipWriter::Write(std::string_view bytes)
{
    if (!bytes.empty() &&
        !gsf_output_write(m_member, bytes.size(), reinterpret_cast<const guint8*>(bytes.data())))
        ZipFailed(m_member, "compressing");
}

void TZipWriter::End()
{
    if (m_member == nullptr)
        throw EKalvunaError("Internal error: a zip member was ended that was not begun.");
    GsfOutput* member = m_member;
    m_member = nullptr;
    const bool closed = gsf_output_close(member);
    const std::string message = closed ? std::string() : ZipError("compressing", gsf_output_error(member));
    g_object_unref(member);
    if (!closed)
        throw EKalvunaError(message);
}

void TZipWriter::Add(std::string_view name, std::string_view bytes)
{
    Begin(name);
    Write(bytes);
    End();
}

void TZipWriter::Finish()
{
    if (m_member != nullptr)
        throw EKalvunaError("Internal error: the zip archive was finished while a member was open.");
    if (!gsf_output_close(GSF_OUTPUT(m_zip)))
        ZipFailed(GSF_OUTPUT(m_zip), "the archive's directory");
    const guint8* bytes = gsf_output_memory_get_bytes(GSF_OUTPUT_MEMORY(m_memory));
    const gsf_off_t size = gsf_output_size(m_memory);
    m_out.Write(std::string_view(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(size)));
}
