#include "conversion/heifphoto.h"

#include "conversion/conversiontexts.h"
#include "conversion/heiffilereader.h"
#include "conversion/nclxprofile.h"

#include <QFile>

#include <libheif/heif.h>

#include <memory>
#include <vector>

namespace {

using ContextPointer = std::unique_ptr<heif_context, decltype(&heif_context_free)>;
using HandlePointer = std::unique_ptr<heif_image_handle, decltype(&heif_image_handle_release)>;
using ImagePointer = std::unique_ptr<heif_image, decltype(&heif_image_release)>;

bool failed(const heif_error &error)
{
    return error.code != heif_error_Ok;
}

// libheif loads its codec plugins (the HEVC decoder among them) in heif_init, and unloads them in the
// matching heif_deinit. It is initialised once, on first use, and stays so: loading the plugins again for
// every photo would cost more than reading its headers, and heif_deinit must not run at exit, after
// libheif's own globals are gone. Contexts are made only after it.
heif_context *newContext()
{
    static const heif_error initialised = heif_init(nullptr);
    Q_UNUSED(initialised);
    return heif_context_alloc();
}

// A photo's structure (not its picture data) read by libheif, and its primary image.
class OpenedPhoto
{
public:
    explicit OpenedPhoto(const QString &path) : m_reader(path)
    {
        // A file that cannot be opened is left to libheif's own reader, which names the reason.
        m_error =
            m_reader.isOpen()
                ? m_reader.readInto(m_context.get())
                : heif_context_read_from_file(m_context.get(), QFile::encodeName(path).constData(), nullptr);
        heif_image_handle *primary = nullptr;
        if (!failed(m_error))
            m_error = heif_context_get_primary_image_handle(m_context.get(), &primary);
        m_primary.reset(primary);
    }

    const heif_error &error() const { return m_error; }
    const heif_image_handle *primary() const { return m_primary.get(); }

private:
    HeifFileReader m_reader; // outlives the context, which reads through it
    ContextPointer m_context{newContext(), heif_context_free};
    HandlePointer m_primary{nullptr, heif_image_handle_release};
    heif_error m_error{};
};

QByteArray iccProfile(const heif_image_handle *handle)
{
    const size_t size = heif_image_handle_get_raw_color_profile_size(handle);
    if (size > 0) {
        QByteArray profile(qsizetype(size), Qt::Uninitialized);
        if (!failed(heif_image_handle_get_raw_color_profile(handle, profile.data())))
            return profile;
    }
    heif_color_profile_nclx *nclx = nullptr;
    if (failed(heif_image_handle_get_nclx_color_profile(handle, &nclx)))
        return {};
    const QByteArray profile = NclxProfile::iccProfile(*nclx);
    heif_nclx_color_profile_free(nclx);
    return profile;
}

// XMP is stored as a metadata item of type "mime" with the content type of RDF.
QByteArray xmpPacket(const heif_image_handle *handle)
{
    const int count = heif_image_handle_get_number_of_metadata_blocks(handle, "mime");
    std::vector<heif_item_id> ids(size_t(qMax(count, 0)));
    heif_image_handle_get_list_of_metadata_block_IDs(handle, "mime", ids.data(), count);
    for (const heif_item_id id : ids) {
        if (qstrcmp(heif_image_handle_get_metadata_content_type(handle, id), "application/rdf+xml") != 0)
            continue;
        QByteArray packet(qsizetype(heif_image_handle_get_metadata_size(handle, id)), Qt::Uninitialized);
        if (!failed(heif_image_handle_get_metadata(handle, id, packet.data())))
            return packet;
    }
    return {};
}

// A file whose first bytes are no HEIF file-type box is not a HEIF picture at all. A file that cannot be
// opened is left to libheif to name.
constexpr qsizetype MinimumHeifSize = 12;

bool isNoHeifFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray start = file.read(1024);
    // Too short to hold even the file-type box (an empty file, a few bytes of text).
    if (start.size() < MinimumHeifSize)
        return true;
    return heif_check_filetype(reinterpret_cast<const uint8_t *>(start.constData()), int(start.size())) ==
           heif_filetype_no;
}

// Decodes the primary image as the converter asks for it: interleaved RGB, transformations applied.
heif_error decodePrimary(const heif_image_handle *handle)
{
    heif_image *decoded = nullptr;
    const heif_error error =
        heif_decode_image(handle, &decoded, heif_colorspace_RGB, heif_chroma_interleaved_RGB, nullptr);
    const ImagePointer image(decoded, heif_image_release);
    return error;
}

} // namespace

namespace HeifPhoto {

Metadata readMetadata(const QString &path)
{
    const OpenedPhoto photo(path);
    if (failed(photo.error()))
        return {};
    Metadata metadata;
    metadata.iccProfile = iccProfile(photo.primary());
    metadata.xmp = xmpPacket(photo.primary());
    metadata.pixelCount =
        qint64(heif_image_handle_get_width(photo.primary())) * heif_image_handle_get_height(photo.primary());
    return metadata;
}

QString unreadableReason(const QString &path)
{
    if (isNoHeifFile(path))
        return ConversionTexts::NotHeifPicture;
    const OpenedPhoto photo(path);
    heif_error error = photo.error();
    if (!failed(error))
        error = decodePrimary(photo.primary());
    // libheif words its reasons "error: sub-error: details" and calls a sub-error it cannot name
    // "Unspecified", which tells the user nothing; some end in a line break.
    return failed(error)
               ? QString::fromUtf8(error.message).remove(QStringLiteral(": Unspecified")).simplified()
               : QString();
}

QString libheifVersion()
{
    return QString::fromLatin1(heif_get_version());
}

} // namespace HeifPhoto
