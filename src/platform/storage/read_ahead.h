// A thin file layer under SQLite for the engine's connections: reading a data file forward, it
// reads a block of neighbouring pages with one system call and serves the next page reads from
// it. Internal to the storage engine.
//
// A block only lives while this connection holds the file's shared lock and no more: it is
// dropped when the lock is given up or raised for writing, and on every write or truncation made
// through it. While a shared lock is held no other process can write the file (the rollback
// journal's rule), so nothing another process commits is ever missed. The inner pages of the
// file's trees (up to 4 MiB a file) are also kept from one lock to the next, and served only
// after the header read under the new lock shows the same change counter and page count (which
// every commit changes) as when they were read, and the file under its name is the same one
// (device and inode) of the same size and modification time (another file copied over it in
// place may carry the same header); any write through the layer drops them too.
// Journals and other files go straight through, as do files in write-ahead-log mode.
#pragma once

namespace tarnuvo::storage::read_ahead {

// The name of the layer, registered once (not as the default); null when it cannot be.
const char* vfs_name();

}  // namespace tarnuvo::storage::read_ahead
