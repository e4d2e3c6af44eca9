// Pictures and icons named by file: the current folder first, then the program's resources.
#include <QDir>
#include <QFileInfo>
#include <QIcon>
#include <QPixmap>
#include <QPixmapCache>

#include "platform/present/qt/qt_presenter_parts.h"

namespace tarnuvo::present {

namespace {

QString resource_folder() {
  QString dir = qEnvironmentVariable("TARNUVO_RESOURCES");
#ifdef TARNUVO_RESOURCE_DIR
  if (dir.isEmpty()) dir = QStringLiteral(TARNUVO_RESOURCE_DIR);
#endif
  return dir;
}

// `name` in `folder`, its case as the disk spells it (the program's names vary in case).
QString in_folder(const QString& folder, const QString& name) {
  QFileInfo exact(QDir(folder), name);
  if (exact.isFile()) return exact.absoluteFilePath();
  QFileInfo wanted(name);
  QDir dir(QDir::cleanPath(QDir(folder).filePath(wanted.path())));
  for (const QString& entry : dir.entryList(QDir::Files)) {
    if (entry.compare(wanted.fileName(), Qt::CaseInsensitive) == 0) {
      return QFileInfo(dir, entry).absoluteFilePath();
    }
  }
  return {};
}

}  // namespace

std::string find_resource(std::string_view file) {
  QString name = detail::qs(file).trimmed();
  if (name.startsWith('~')) name.remove(0, 1);  // "built in": ours
  name.replace('\\', '/');
  if (name.startsWith("./")) name.remove(0, 2);
  if (name.isEmpty()) return {};
  if (QFileInfo(name).isAbsolute()) return QFileInfo(name).isFile() ? name.toStdString() : "";
  QString found = in_folder(QDir::currentPath(), name);
  if (found.isEmpty()) {
    QString folder = resource_folder();
    if (!folder.isEmpty()) found = in_folder(folder, name);
  }
  return found.toStdString();
}

namespace detail {

QPixmap picture(std::string_view file) {
  if (file.empty()) return {};
  const QString key = QStringLiteral("tarnuvo:") + qs(file);
  QPixmap pix;
  if (QPixmapCache::find(key, &pix)) return pix;
  std::string path = find_resource(file);
  if (path.empty() || !pix.load(QString::fromStdString(path))) return {};
  QPixmapCache::insert(key, pix);
  return pix;
}

QIcon icon(std::string_view file) {
  QPixmap pix = picture(file);
  return pix.isNull() ? QIcon() : QIcon(pix);
}

}  // namespace detail
}  // namespace tarnuvo::present
