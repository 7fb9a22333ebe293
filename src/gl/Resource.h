#pragma once

// GL objects and the context groups they live in. A Resource is anything
// that owns GL state in a context group (SharedContext): it is attached to a
// group lazily, on its first use there, and released in a context of that
// group, made current for the purpose. Shared resources (buffers, textures,
// renderbuffers, pbuffers) are listed in the group's pool; the others
// (framebuffer objects) in the resource set of the surface whose context
// made them. A GLResource owns one GL object name.
//
// Threads: a group and its resources belong to the group's thread (see
// SharedContext), except that any thread may drop a resource (destroy it or
// release it with releaseFrom): on another thread the resource leaves its
// group's lists under the group's lock and its GL name waits in the group's
// queue of pending releases, deleted by the group's thread the next time it
// makes a context of the group current. No context is made current on the
// dropping thread.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_set>
#include <vector>

namespace gl {

class SharedContext;
class Resource;
struct GroupReleases;

// Deletes a GL name in a context of the group current on the group's
// thread; made by a resource for a release that waits, so it may run after
// the resource is gone.
using GLNameDeleter = std::function<bool(SharedContext* group, std::uint32_t name)>;

// A set of resources by identity; owns none of them.
class ResourcePool {
 public:
  bool insert(Resource* resource) { return members_.insert(resource).second; }
  bool erase(const Resource* resource) {
    return members_.erase(const_cast<Resource*>(resource)) != 0;
  }
  bool contains(const Resource* resource) const {
    return members_.count(const_cast<Resource*>(resource)) != 0;
  }
  std::size_t size() const { return members_.size(); }
  bool empty() const { return members_.empty(); }
  // A copy of the members, for walks that change the set.
  std::vector<Resource*> members() const { return {members_.begin(), members_.end()}; }

 private:
  std::unordered_set<Resource*> members_;
};

class Resource {
 public:
  explicit Resource(bool shared) : shared_(shared) {}
  // Takes the resource off any list of its owner; makes no GL call (a
  // derived class releases its GL state in its own destructor, with
  // releaseFrom(owner())). Any thread.
  virtual ~Resource();
  Resource(const Resource&) = delete;
  Resource& operator=(const Resource&) = delete;

  // Lists the resource in the group: a shared one in the group's pool, any
  // other in the resource set of the group's current surface (else its first
  // surface; nothing when it has none). Does not set the owner.
  virtual bool attach(SharedContext* group);
  // When group is the owner: takes the resource off its list there and
  // forgets the owner. Any other group: nothing.
  virtual void detach(SharedContext* group);

  // Makes the resource exist in the group: nothing when it is listed there
  // already (unless force), else releases it from its old group and creates
  // and lists it in this one. Answers whether it exists in the group
  // afterwards; `created` (when given) tells whether it was made now. A
  // group without surfaces cannot hold a resource: false, nothing changes.
  bool ensureCreated(SharedContext* group, bool force, bool* created = nullptr);
  // When group is the owner and still lists the resource: detaches it
  // (releasing its GL state) and answers true; else false. Any thread;
  // holds the group's lock throughout.
  bool releaseFrom(SharedContext* group);

  bool isShared() const { return shared_; }
  // The group the resource is attached to; null while unattached.
  SharedContext* owner() const { return owner_.load(std::memory_order_acquire); }
  // Whether the group lists the resource where it belongs.
  bool isListedIn(const SharedContext* group) const;

 private:
  friend class SharedContext;

  bool shared_;
  // Written under the owner's lock; read by the thread dropping the resource.
  std::atomic<SharedContext*> owner_{nullptr};
  // The owner's lock and queue, kept while attached and after: a resource
  // dropped on another thread locks it even when the group is gone.
  std::shared_ptr<GroupReleases> releases_;
};

class GLResource : public Resource {
 public:
  static constexpr std::uint32_t kNoName = 0xFFFFFFFF;

  using Resource::Resource;

  // Makes the group's context current, makes the name and lists the
  // resource; false (nothing listed) when the group has no surface, its
  // context cannot be made current or no name can be made.
  bool attach(SharedContext* group) final { return create(group); }
  void detach(SharedContext* group) final { release(group); }

  virtual bool create(SharedContext* group);
  // When group is the owner: deletes the name in a context of the group (the
  // surface that lists a non-shared resource, the group's current or first
  // surface for a shared one), made current without needing its drawable;
  // whatever was current before is current again afterwards. On another
  // thread than the group's, the name goes to the group's pending releases
  // instead (with laterDeleter). Then the name is forgotten and the
  // resource detached, whether or not it had a name or a context could be
  // made current. Any other group: nothing.
  virtual void release(SharedContext* group);

  std::uint32_t name() const { return name_; }
  bool hasName() const { return name_ != kNoName; }

 protected:
  // Makes the GL object in the context current now; false on failure. A
  // derived class that finds the GL support missing may answer true and
  // leave the name unset.
  virtual bool genName(SharedContext* group, std::uint32_t* name) = 0;
  virtual bool deleteName(SharedContext* group, std::uint32_t name) = 0;
  // What deletes the name when the release waits for the group's thread:
  // it must not use the resource, which is gone by then.
  virtual GLNameDeleter laterDeleter() const = 0;

 private:
  std::uint32_t name_ = kNoName;
};

}  // namespace gl
