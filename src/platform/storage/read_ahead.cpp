#include "platform/storage/read_ahead.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <unordered_map>
#include <vector>

namespace tarnuvo::storage::read_ahead {

namespace {

constexpr int kBlock = 64 * 1024;
constexpr size_t kPooledBlocks = 64;
constexpr size_t kInnerPages = 1024;  // at most 4 MiB of a file's inner tree pages

// Blocks are kept for the next file rather than given back to the system: touching fresh memory
// costs about as much as the reads a block saves.
class BlockPool {
 public:
  unsigned char* take() {
    {
      std::lock_guard<std::mutex> hold(mutex_);
      if (!free_.empty()) {
        unsigned char* b = free_.back();
        free_.pop_back();
        return b;
      }
    }
    return static_cast<unsigned char*>(std::malloc(kBlock));
  }
  void give(unsigned char* b) {
    if (!b) return;
    {
      std::lock_guard<std::mutex> hold(mutex_);
      if (free_.size() < kPooledBlocks) {
        free_.push_back(b);
        return;
      }
    }
    std::free(b);
  }

 private:
  std::mutex mutex_;
  std::vector<unsigned char*> free_;
};

// Process-wide and never destroyed, on purpose: a connection may close its files while the
// program exits, after the statics a pool object would have gone with; the blocks it keeps stay
// reachable till the end.
BlockPool& pool() {
  static BlockPool* p = new BlockPool;
  return *p;
}

// A block taken from the pool, given back to it when let go.
struct GiveToPool {
  void operator()(unsigned char* b) const { pool().give(b); }
};
using Block = std::unique_ptr<unsigned char, GiveToPool>;

sqlite3_vfs g_vfs{};
size_t g_inline_size = 0;  // room for the lower file kept inside ours

// The layer below: the default one at the moment of the call, so a layer installed later as the
// default (a test's, say) is still used.
sqlite3_vfs* lower() { return sqlite3_vfs_find(nullptr); }

// Made in the room SQLite allocates for a file (ra_open) and never destroyed there: ra_close
// lets go of what it owns.
struct RaFile {
  sqlite3_file base;
  sqlite3_file* real;  // the file of the layer below, stored right after this one
  bool real_apart;     // ...or apart, when the layer below needs more room than was kept
  bool data_file;      // a main or attached database (not a journal)
  bool log_mode;       // its header says write-ahead log: nothing is kept
  int lock;            // the lock this connection holds on it
  Block block;         // from the pool once used
  sqlite3_int64 block_at;
  int block_len;                 // 0: nothing held
  sqlite3_int64 last_read = -1;  // the last page read from the file
  // The inner pages of the file's trees, kept from one lock to the next while the header says
  // the file has not changed (see ra_read).
  std::unique_ptr<std::unordered_map<sqlite3_int64, std::string>> inner;
  std::array<unsigned char, 16> stamp{};  // the header's bytes 24..39 the inner pages belong to
  bool checked = false;                   // the stamp was compared in this lock
  // The file under its name when the stamp was taken: a file copied over it in place, or put in
  // its place, may carry the same stamp.
  const char* name = nullptr;  // SQLite keeps it until the file is closed
  struct Seen {
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = -1;
    timespec mtime{};
    bool operator==(const Seen& o) const {
      return dev == o.dev && ino == o.ino && size == o.size && mtime.tv_sec == o.mtime.tv_sec &&
             mtime.tv_nsec == o.mtime.tv_nsec;
    }
  } seen;
};
static_assert(sizeof(RaFile) % 8 == 0, "the lower file, stored after ours, stays aligned");

RaFile* ra(sqlite3_file* f) { return reinterpret_cast<RaFile*>(f); }
const sqlite3_io_methods* below(sqlite3_file* f) { return ra(f)->real->pMethods; }

void drop(RaFile* f) { f->block_len = 0; }

RaFile::Seen seen_of(const char* name) {
  RaFile::Seen seen;
  struct stat st {};
  if (name && ::stat(name, &st) == 0) seen = {st.st_dev, st.st_ino, st.st_size, st.st_mtim};
  return seen;
}

// A write through this connection: nothing read before may be served again.
void drop_written(RaFile* f) {
  drop(f);
  if (f->inner) f->inner->clear();
  f->stamp.fill(0);
}

// An inner (interior) page of a table or index tree, by the type byte of its page header.
bool inner_page(const void* page, int amt) {
  const unsigned char type = static_cast<const unsigned char*>(page)[0];
  return amt >= 512 && (type == 0x02 || type == 0x05);
}

void keep_inner(RaFile* f, sqlite3_int64 at, const void* page, int amt) {
  if (at == 0 || !inner_page(page, amt)) return;  // page 1 begins with the file header
  if (!f->inner) f->inner = std::make_unique<std::unordered_map<sqlite3_int64, std::string>>();
  if (f->inner->size() >= kInnerPages && !f->inner->count(at)) return;
  (*f->inner)[at].assign(static_cast<const char*>(page), static_cast<size_t>(amt));
}

int ra_close(sqlite3_file* file) {
  RaFile* f = ra(file);
  int rc = f->real->pMethods->xClose(f->real);
  if (f->real_apart) sqlite3_free(f->real);
  f->real = nullptr;
  f->block.reset();
  f->block_len = 0;
  f->inner.reset();
  return rc;
}

// Serves a read from the held block when it lies inside it. A page read just after the last
// one read from the file (a forward scan of neighbouring pages) fills the block from there.
// Inner tree pages are served from what this connection kept of them once the header read
// under the current shared lock (bytes 24..39: the change counter, which every commit in
// rollback-journal mode changes, and the page count) matches the one they were read with, and the
// file under its name is still the same one, of the same size and time.
int ra_read(sqlite3_file* file, void* out, int amt, sqlite3_int64 at) {
  RaFile* f = ra(file);
  const bool may_keep = f->data_file && !f->log_mode && f->lock == SQLITE_LOCK_SHARED;
  const bool page = amt >= 512 && amt < kBlock && (amt & (amt - 1)) == 0 && at % amt == 0;
  const bool kept = may_keep && page && f->checked;
  if (kept && f->inner) {
    auto it = f->inner->find(at);
    if (it != f->inner->end() && it->second.size() == static_cast<size_t>(amt)) {
      std::memcpy(out, it->second.data(), static_cast<size_t>(amt));
      return SQLITE_OK;
    }
  }
  if (may_keep && f->block_len > 0 && at >= f->block_at && at + amt <= f->block_at + f->block_len) {
    std::memcpy(out, f->block.get() + (at - f->block_at), static_cast<size_t>(amt));
    if (kept) keep_inner(f, at, out, amt);
    return SQLITE_OK;
  }
  if (may_keep && page) {
    const bool forward = f->last_read >= 0 && at > f->last_read && at - f->last_read < kBlock;
    f->last_read = at;
    if (forward) {
      if (!f->block) f->block.reset(pool().take());
      f->block_len = 0;
      if (f->block) {
        int rc = f->real->pMethods->xRead(f->real, f->block.get(), kBlock, at);
        if (rc == SQLITE_OK) {
          f->block_at = at;
          f->block_len = kBlock;
          std::memcpy(out, f->block.get(), static_cast<size_t>(amt));
          if (kept) keep_inner(f, at, out, amt);
          return SQLITE_OK;
        }
        if (rc != SQLITE_IOERR_SHORT_READ) return rc;
        // The file ends inside the block: read the page alone.
      }
    }
  }
  int rc = f->real->pMethods->xRead(f->real, out, amt, at);
  if (rc != SQLITE_OK) return rc;
  const unsigned char* bytes = static_cast<const unsigned char*>(out);
  if (at == 0 && amt >= 20) {
    f->log_mode = bytes[18] == 2 || bytes[19] == 2;
    if (f->log_mode) drop_written(f);
  }
  if (may_keep && !f->log_mode && at <= 24 && at + amt >= 40) {
    const RaFile::Seen seen = seen_of(f->name);
    if (std::memcmp(f->stamp.data(), bytes + (24 - at), f->stamp.size()) != 0 ||
        !(seen == f->seen) || seen.size < 0) {
      if (f->inner) f->inner->clear();
      std::memcpy(f->stamp.data(), bytes + (24 - at), f->stamp.size());
      f->seen = seen;
    }
    f->checked = true;
  } else if (kept) {
    keep_inner(f, at, out, amt);
  }
  return rc;
}

int ra_write(sqlite3_file* file, const void* data, int amt, sqlite3_int64 at) {
  drop_written(ra(file));
  return below(file)->xWrite(ra(file)->real, data, amt, at);
}

int ra_truncate(sqlite3_file* file, sqlite3_int64 size) {
  drop_written(ra(file));
  return below(file)->xTruncate(ra(file)->real, size);
}

int ra_sync(sqlite3_file* file, int flags) { return below(file)->xSync(ra(file)->real, flags); }

int ra_file_size(sqlite3_file* file, sqlite3_int64* size) {
  return below(file)->xFileSize(ra(file)->real, size);
}

// Nothing held survives a change of lock: taken afresh, another process may have written the
// file meanwhile; raised, this connection is about to write it.
int ra_lock(sqlite3_file* file, int level) {
  RaFile* f = ra(file);
  if (level != f->lock) {
    drop(f);
    f->checked = false;
  }
  int rc = below(file)->xLock(f->real, level);
  if (rc == SQLITE_OK) f->lock = level;
  return rc;
}

int ra_unlock(sqlite3_file* file, int level) {
  RaFile* f = ra(file);
  drop(f);
  f->checked = false;
  f->last_read = -1;
  int rc = below(file)->xUnlock(f->real, level);
  if (rc == SQLITE_OK && level < f->lock) f->lock = level;
  return rc;
}

int ra_check_reserved(sqlite3_file* file, int* out) {
  return below(file)->xCheckReservedLock(ra(file)->real, out);
}

int ra_file_control(sqlite3_file* file, int op, void* arg) {
  return below(file)->xFileControl(ra(file)->real, op, arg);
}

int ra_sector_size(sqlite3_file* file) { return below(file)->xSectorSize(ra(file)->real); }

int ra_device(sqlite3_file* file) { return below(file)->xDeviceCharacteristics(ra(file)->real); }

int ra_shm_map(sqlite3_file* file, int page, int size, int extend, void volatile** out) {
  const sqlite3_io_methods* m = below(file);
  if (m->iVersion < 2 || !m->xShmMap) return SQLITE_IOERR_SHMMAP;
  return m->xShmMap(ra(file)->real, page, size, extend, out);
}

int ra_shm_lock(sqlite3_file* file, int offset, int n, int flags) {
  const sqlite3_io_methods* m = below(file);
  if (m->iVersion < 2 || !m->xShmLock) return SQLITE_IOERR_SHMLOCK;
  return m->xShmLock(ra(file)->real, offset, n, flags);
}

void ra_shm_barrier(sqlite3_file* file) {
  const sqlite3_io_methods* m = below(file);
  if (m->iVersion >= 2 && m->xShmBarrier) m->xShmBarrier(ra(file)->real);
}

int ra_shm_unmap(sqlite3_file* file, int remove) {
  const sqlite3_io_methods* m = below(file);
  if (m->iVersion < 2 || !m->xShmUnmap) return SQLITE_OK;
  return m->xShmUnmap(ra(file)->real, remove);
}

int ra_fetch(sqlite3_file* file, sqlite3_int64 at, int amt, void** out) {
  const sqlite3_io_methods* m = below(file);
  *out = nullptr;
  if (m->iVersion < 3 || !m->xFetch) return SQLITE_OK;
  return m->xFetch(ra(file)->real, at, amt, out);
}

int ra_unfetch(sqlite3_file* file, sqlite3_int64 at, void* p) {
  const sqlite3_io_methods* m = below(file);
  if (m->iVersion < 3 || !m->xUnfetch) return SQLITE_OK;
  return m->xUnfetch(ra(file)->real, at, p);
}

const sqlite3_io_methods kMethods = {
    3,
    ra_close,
    ra_read,
    ra_write,
    ra_truncate,
    ra_sync,
    ra_file_size,
    ra_lock,
    ra_unlock,
    ra_check_reserved,
    ra_file_control,
    ra_sector_size,
    ra_device,
    ra_shm_map,
    ra_shm_lock,
    ra_shm_barrier,
    ra_shm_unmap,
    ra_fetch,
    ra_unfetch,
};

int ra_open(sqlite3_vfs*, const char* name, sqlite3_file* file, int flags, int* out_flags) {
  RaFile* f = new (file) RaFile{};  // in the room SQLite allocated for it
  sqlite3_vfs* root = lower();
  f->base.pMethods = nullptr;
  f->real_apart = static_cast<size_t>(root->szOsFile) > g_inline_size;
  f->real = f->real_apart ? static_cast<sqlite3_file*>(sqlite3_malloc(root->szOsFile))
                          : reinterpret_cast<sqlite3_file*>(f + 1);
  if (!f->real) return SQLITE_NOMEM;
  std::memset(f->real, 0, static_cast<size_t>(root->szOsFile));
  f->data_file = (flags & SQLITE_OPEN_MAIN_DB) != 0;
  f->name = name;
  f->log_mode = false;
  f->lock = SQLITE_LOCK_NONE;
  f->block = nullptr;
  f->block_at = 0;
  f->block_len = 0;
  f->last_read = -1;
  int rc = root->xOpen(root, name, f->real, flags, out_flags);
  if (f->real->pMethods) {
    f->base.pMethods = &kMethods;
  } else if (f->real_apart) {
    sqlite3_free(f->real);
    f->real = nullptr;
  }
  return rc;
}

int ra_delete(sqlite3_vfs*, const char* name, int sync_dir) {
  sqlite3_vfs* root = lower();
  return root->xDelete(root, name, sync_dir);
}

int ra_access(sqlite3_vfs*, const char* name, int flags, int* out) {
  sqlite3_vfs* root = lower();
  return root->xAccess(root, name, flags, out);
}

int ra_full_pathname(sqlite3_vfs*, const char* name, int n, char* out) {
  sqlite3_vfs* root = lower();
  return root->xFullPathname(root, name, n, out);
}

sqlite3_vfs* make_vfs() {
  sqlite3_vfs* root = lower();
  if (!root) return nullptr;
  g_vfs = *root;  // the rest (time, randomness, libraries) is the system's, as below
  g_vfs.pNext = nullptr;
  g_vfs.zName = "tarnuvo-read-ahead";
  g_inline_size = static_cast<size_t>(root->szOsFile);
  g_vfs.szOsFile = static_cast<int>(sizeof(RaFile) + g_inline_size);
  g_vfs.xOpen = ra_open;
  g_vfs.xDelete = ra_delete;
  g_vfs.xAccess = ra_access;
  g_vfs.xFullPathname = ra_full_pathname;
  if (sqlite3_vfs_register(&g_vfs, 0) != SQLITE_OK) return nullptr;
  return &g_vfs;
}

}  // namespace

const char* vfs_name() {
  static sqlite3_vfs* vfs = make_vfs();
  return vfs ? vfs->zName : nullptr;
}

}  // namespace tarnuvo::storage::read_ahead
