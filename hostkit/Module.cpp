/*
 * Loads a module, resolves its five exports and wraps three of them in easier calls. Load returns
 * a Module only when every export was found, so the other methods call the pointers unchecked. The
 * Memory given to ClassInfo serves the module as allocator and then tells how large the returned
 * block is.
 */
#include "hostkit/Module.h"

#include <algorithm>

#include "hostkit/Memory.h"

namespace hostkit {
namespace {

// Records after which a block with no terminator is given up on.
constexpr std::size_t kMaxClassInfoRecords = 256;

template <class Function>
bool Find(const DynamicLibrary& library, const char* name, Function& function, std::string& error) {
    function = reinterpret_cast<Function>(library.Symbol(name));
    if (function) return true;
    error = std::string("the module does not export ") + name;
    return false;
}

// Both identifiers must be null; a record with just one null is kept as data.
bool IsTerminator(const KroClassInfo& record) {
    return record.classId == kKroNullGuid && record.interfaceId == kKroNullGuid;
}

}  // namespace

std::shared_ptr<Module> Module::Load(const std::string& path, std::string& error) {
    // The constructor is private, which std::make_shared could not reach.
    std::shared_ptr<Module> module(new Module());
    module->path_ = path;
    if (!module->library_.Open(path, error)) return nullptr;
    const DynamicLibrary& library = module->library_;
    // The chain stops at the first missing export, so error names that one.
    if (!Find(library, "DllGetClassObject", module->getClassObject_, error) ||
        !Find(library, "DllCanUnloadNow", module->canUnloadNow_, error) ||
        !Find(library, "DllGetClassForm", module->getClassForm_, error) ||
        !Find(library, "DllGetInterface", module->getInterface_, error) ||
        !Find(library, "DllGetClassInfo", module->getClassInfo_, error)) {
        return nullptr;
    }
    return module;
}

KroResult Module::ClassInfo(Memory& memory, std::vector<KroClassInfo>& records) const {
    records.clear();
    KroClassInfo* block = nullptr;
    const KroResult result = getClassInfo_(&memory, &block);
    if (result != kKroOk || !block) return result;
    const std::optional<std::uint32_t> blockSize = memory.BlockSize(block);
    // Division drops a partial record at the end: room for three and a half records gives 3. A
    // block unknown to memory gets the fixed limit instead.
    const std::size_t capacity =
        blockSize ? std::min<std::size_t>(*blockSize / sizeof(KroClassInfo), kMaxClassInfoRecords) : kMaxClassInfoRecords;
    // The bound is tested before the record is read, so a block without a terminator is not
    // overrun when its size is known.
    for (std::size_t i = 0; i < capacity && !IsTerminator(block[i]); ++i) records.push_back(block[i]);
    memory.Free(block);
    return result;
}

ClassFormRecord Module::ClassForm(const KroGuid* classId) const {
    ClassFormRecord form;
    form.result = getClassForm_(classId, &form.instanceSize, &form.constructor, &form.destructor);
    return form;
}

KroResult Module::CreateInterface(IKroClassObject* classObject, const KroGuid& iid, void** out,
                                  const KroGuid* classId) const {
    return getInterface_(classObject, classId, &iid, out);
}

}  // namespace hostkit
