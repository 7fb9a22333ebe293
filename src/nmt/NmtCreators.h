#pragma once

namespace nmt {

// Registers the creator of every topology record; the library's start-up
// registrations call it once. Each registration makes and destroys one
// record, so the first record of each kind made afterwards gets the
// identifier 2.
void registerPersistentClasses();

}  // namespace nmt
