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

TZipWriter::TZipWriter(TFileReplacement& out, int level) : FOut(out), FLevel(level)
{
    xls::GsfInitOnce();
    FMemory = gsf_output_memory_new();
    GError* error = nullptr;
    FZip = gsf_outfile_zip_new(FMemory, &error);
    if (FZip == nullptr) {
        const std::string message = ZipError("no zip archive", error);
        g_clear_error(&error);
        g_object_unref(FMemory);
        throw EKalvunaError(message);
    }
}

TZipWriter::~TZipWriter()
{
    if (FMember != nullptr) {
        gsf_output_close(FMember);
        g_object_unref(FMember);
    }
    if (!gsf_output_is_closed(GSF_OUTPUT(FZip)))
        gsf_output_close(GSF_OUTPUT(FZip));
    g_object_unref(FZip);
    g_object_unref(FMemory);
}

void TZipWriter::Begin(std::string_view name)
{
    if (FMember != nullptr || gsf_output_is_closed(GSF_OUTPUT(FZip)))
        throw EKalvunaError("Internal error: a zip member was begun while another was open.");
    const std::string member(name);
    FMember = gsf_outfile_new_child_full(FZip, member.c_str(), FALSE, "compression-level", GSF_ZIP_DEFLATED,
                                         "deflate-level", FLevel, nullptr);
    if (FMember == nullptr)
        ZipFailed(GSF_OUTPUT(FZip), "no member");
}

void TZipWriter::Write(std::string_view bytes)
{
    if (!bytes.empty() &&
        !gsf_output_write(FMember, bytes.size(), reinterpret_cast<const guint8*>(bytes.data())))
        ZipFailed(FMember, "compressing");
}

void TZipWriter::End()
{
    if (FMember == nullptr)
        throw EKalvunaError("Internal error: a zip member was ended that was not begun.");
    GsfOutput* member = FMember;
    FMember = nullptr;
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
    if (FMember != nullptr)
        throw EKalvunaError("Internal error: the zip archive was finished while a member was open.");
    if (!gsf_output_close(GSF_OUTPUT(FZip)))
        ZipFailed(GSF_OUTPUT(FZip), "the archive's directory");
    const guint8* bytes = gsf_output_memory_get_bytes(GSF_OUTPUT_MEMORY(FMemory));
    const gsf_off_t size = gsf_output_size(FMemory);
    FOut.Write(std::string_view(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(size)));
}
