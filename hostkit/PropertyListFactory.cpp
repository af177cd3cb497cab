/*
 * Makes empty property lists and gives each the fault object from the factory's settings, so a
 * PutValue fault armed there counts over all lists made with those settings. CreateList uses the
 * settings without a null check, so a factory must be created with some.
 */
#include "hostkit/PropertyListFactory.h"

#include <new>

#include "host/KroIdentifiers.h"

namespace hostkit {

PropertyListFactory* PropertyListFactory::Create(std::shared_ptr<Accounting> accounting,
                                                 std::shared_ptr<PropertyListSettings> settings) {
    return new (std::nothrow) PropertyListFactory(std::move(accounting), std::move(settings));
}

PropertyListFactory::PropertyListFactory(std::shared_ptr<Accounting> accounting,
                                         std::shared_ptr<PropertyListSettings> settings)
    : SelfDeleting(std::move(accounting)), settings_(std::move(settings)) {
    this->accounting().propertyListFactories.Born();
}

PropertyListFactory::~PropertyListFactory() { accounting().propertyListFactories.Died(); }

KroResult KRO_CALL PropertyListFactory::QueryInterface(const KroGuid& iid, void** out) {
    if (!out) return kKroErr_BadArgument;
    if (iid == IID_IKroUnknown || iid == IID_IKroPropertyListFactory) {
        AddRef();
        *out = static_cast<IKroPropertyListFactory*>(this);
        return kKroOk;
    }
    *out = nullptr;
    return kKroErr_NoInterface;
}

KroResult KRO_CALL PropertyListFactory::CreateList(IKroPropertyList** list) {
    if (!list) return kKroErr_BadArgument;
    *list = nullptr;
    ++settings_->createListCalls;
    // With failCreateListIn at 2, the first call lowers it to 1 and goes on to make a list; the
    // second reaches 0 and returns createListCode, leaving the caller's pointer null. Factories
    // with the same settings share this countdown.
    if (settings_->failCreateListIn != 0 && --settings_->failCreateListIn == 0) return settings_->createListCode;
    PropertyList* made = PropertyList::Create(sharedAccounting(), settings_->putFaults);
    if (!made) return kKroErr_OutOfMemory;
    *list = made;
    return kKroOk;
}

}  // namespace hostkit
