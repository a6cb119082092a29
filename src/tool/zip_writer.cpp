#include "zip_writer.h"

#include "errors.h"
#include "file_io.h"

#include <gsf/gsf-output-memory.h>
#include <gsf/gsf-utils.h>
#include <gsf/gsf-outfile-zip.h>
#include <gsf/gsf-output.h>

#include <string>

namespace {

[[noreturn]] void ZipFailed(GsfOutput* output, const char* what)
{
    std::string message = std::string("The workbook could not be written: ") + what;
    if (output != nullptr) {
        if (const GError* error = gsf_output_error(output))
            message += std::string(": ") + error->message;
    }
    throw EKalvunaError(message);
}

} // namespace

TZipWriter::TZipWriter(TFileReplacement& out, int level) : FOut(out), FLevel(level)
{
    [[maybe_unused]] static const bool initialized = (gsf_init(), true);
    FMemory = gsf_output_memory_new();
    GError* error = nullptr;
    FZip = gsf_outfile_zip_new(FMemory, &error);
    if (FZip == nullptr) {
        const std::string reason = error != nullptr ? error->message : "no zip archive";
        g_clear_error(&error);
        g_object_unref(FMemory);
        throw EKalvunaError("The workbook could not be written: " + reason);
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
    if (!closed) {
        const std::string reason = gsf_output_error(member) != nullptr ? gsf_output_error(member)->message : "";
        g_object_unref(member);
        throw EKalvunaError("The workbook could not be written: " + reason);
    }
    g_object_unref(member);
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
