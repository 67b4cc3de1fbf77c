#include "heicsupport.h"

#include "conversion/heifphoto.h"
#include "conversionsupport.h"

#include <QDir>
#include <QFile>
#include <QPainter>
#include <QProcessEnvironment>
#include <QVersionNumber>

namespace HeicSupport {

bool encode(const QImage &picture, const QString &path, const QStringList &options)
{
    const QString png = path + QStringLiteral(".png");
    return picture.save(png, "PNG") &&
           ConversionSupport::runs(QStringLiteral("heif-enc"),
                                   options + QStringList{png, QStringLiteral("-o"), path}) &&
           QFile::remove(png);
}

QImage testPicture(QSize size)
{
    QImage picture(size, QImage::Format_RGB888);
    QPainter painter(&picture);
    QLinearGradient gradient(0, 0, size.width(), size.height());
    gradient.setColorAt(0, QColor(230, 40, 20));
    gradient.setColorAt(1, QColor(20, 60, 220));
    painter.fillRect(picture.rect(), gradient);
    painter.fillRect(QRect(QPoint(size.width() / 4, size.height() / 4), size / 2), QColor(40, 200, 60));
    return picture;
}

QString copyIphonePhoto(const QString &folder)
{
    const QString name = QStringLiteral("iphone15pro-ios18-gainmap.heic");
    const QString copy = QDir(folder).filePath(name);
    if (!QFile::copy(QStringLiteral(QUILLMOOR_SOURCE_DIR "/../shared/fixtures/") + name, copy))
        return {};
    QFile::setPermissions(copy, QFile::ReadOwner | QFile::WriteOwner);
    return copy;
}

bool libheifReadsIphonePhotos()
{
    return QVersionNumber::fromString(HeifPhoto::libheifVersion()) >= QVersionNumber(1, 18, 2);
}

bool convert(const QString &input, const QString &output, const QStringList &extra,
             const QString &configureFolder)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("MAGICK_CONFIGURE_PATH"));
    if (!configureFolder.isEmpty())
        environment.insert(QStringLiteral("MAGICK_CONFIGURE_PATH"), configureFolder);
    const QStringList arguments =
        QStringList{QStringLiteral("-define"), QStringLiteral("filename:literal=true"), input} + extra +
        QStringList{QStringLiteral("-quality"), QStringLiteral("85"), output};
    return ConversionSupport::runs(ConversionSupport::RealConverter, arguments, environment);
}

} // namespace HeicSupport
