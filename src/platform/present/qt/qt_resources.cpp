// Pictures and icons named by file: the current folder first, then the program's resources.
#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QIcon>
#include <QImageReader>
#include <QPixmap>
#include <QPixmapCache>
#include <atomic>
#include <map>
#include <mutex>

#include "platform/image/image.h"
#include "platform/present/qt/qt_presenter_parts.h"

namespace tarnuvo::present {

namespace {

// Reads the folder from the TARNUVO_RESOURCES environment variable and, when that is empty and
// TARNUVO_RESOURCE_DIR was defined at build time, falls back to that; an empty result means
// find_resource has no resource folder to search.
QString resource_folder() {
  QString dir = qEnvironmentVariable("TARNUVO_RESOURCES");
#ifdef TARNUVO_RESOURCE_DIR
  if (dir.isEmpty()) dir = QStringLiteral(TARNUVO_RESOURCE_DIR);
#endif
  return dir;
}

// `name` in `folder`, its case as the disk spells it (the program's names vary in case).
QString in_folder(const QString& folder, const QString& name) {
  // The exact spelling is tried first; only when it is not a file is the folder listed and
  // compared without case. For example, "img/Logo.PNG" finds "img/logo.png", but only the last
  // part is matched without case, so the folder part must exist as written.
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

// When set, find_resource ignores absolute paths and the current folder and looks only in the
// resource folder.
std::atomic<bool> g_client{false};

// Bytes of a picture handed in by name, with the counter value given at that moment; picture()
// adds the value to its cache key.
struct Remote {
  std::string bytes;
  uint64_t version = 0;
};
std::mutex g_remote_mutex;
std::map<std::string, Remote> g_remote;
uint64_t g_remote_version = 0;

// The picture `reader` holds, when its header says it has at most image::kMaxPicturePixels.
QPixmap read_picture(QImageReader& reader) {
  // Only the header is read here, so an oversized picture is refused before it is decoded; the
  // product is taken in 64 bits so large sizes cannot overflow.
  const QSize size = reader.size();
  if (!size.isValid() ||
      static_cast<uint64_t>(size.width()) * static_cast<uint64_t>(size.height()) >
          image::kMaxPicturePixels)
    return {};
  image::AllowPicturesUpTo(image::kMaxPicturePixels);
  return QPixmap::fromImageReader(&reader);
}

}  // namespace

void set_client_pictures(bool on) { g_client = on; }

void remote_picture(const std::string& name, std::string bytes) {
  std::lock_guard lock(g_remote_mutex);
  // A second picture under the same name replaces the first and gets a higher version, so a pixmap
  // cached for the older bytes is no longer found.
  g_remote[name] = Remote{std::move(bytes), ++g_remote_version};
}

std::string find_resource(std::string_view file) {
  // The name is normalised before lookup: "~.\icons\open.png" loses "~", gets forward slashes and
  // loses "./", becoming "icons/open.png".
  QString name = detail::qs(file).trimmed();
  if (name.startsWith('~')) name.remove(0, 1);  // "built in": ours
  name.replace('\\', '/');
  if (name.startsWith("./")) name.remove(0, 2);
  if (name.isEmpty()) return {};
  const bool client = g_client.load();
  // An absolute path is returned only for an existing file and only when client pictures are off;
  // otherwise the result is empty.
  if (QFileInfo(name).isAbsolute()) {
    return !client && QFileInfo(name).isFile() ? name.toStdString() : "";
  }
  // The current folder is searched first and the resource folder second; in client mode only the
  // resource folder is searched.
  QString found = client ? QString() : in_folder(QDir::currentPath(), name);
  if (found.isEmpty()) {
    QString folder = resource_folder();
    if (!folder.isEmpty()) found = in_folder(folder, name);
  }
  return found.toStdString();
}

namespace detail {

QPixmap picture(std::string_view file) {
  if (file.empty()) return {};
  // The cache key is "tarnuvo:" plus the name, plus ":" and the version for handed-in bytes, so
  // each new version has a key of its own.
  QString key = QStringLiteral("tarnuvo:") + qs(file);
  QPixmap pix;
  QByteArray remote;
  {
    // The bytes are copied under the lock and decoded after it is released, so remote_picture is
    // not held up by decoding.
    std::lock_guard lock(g_remote_mutex);
    if (auto it = g_remote.find(std::string(file)); it != g_remote.end()) {
      key += QStringLiteral(":") + QString::number(it->second.version);
      remote = QByteArray::fromStdString(it->second.bytes);
    }
  }
  if (QPixmapCache::find(key, &pix)) return pix;
  // Handed-in bytes take precedence over any file of the same name.
  if (!remote.isEmpty()) {
    QBuffer buffer(&remote);
    QImageReader reader(&buffer);
    pix = read_picture(reader);
  } else {
    std::string path = find_resource(file);
    if (path.empty()) return {};
    QImageReader reader(QString::fromStdString(path));
    pix = read_picture(reader);
  }
  // A failed load is not cached, so the next call tries again.
  if (pix.isNull()) return {};
  QPixmapCache::insert(key, pix);
  return pix;
}

QIcon icon(std::string_view file) {
  QPixmap pix = picture(file);
  return pix.isNull() ? QIcon() : QIcon(pix);
}

}  // namespace detail
}  // namespace tarnuvo::present
