/*
 * A test double for the inspector: each of its four calls appends a Call recording its kind, the
 * method or property, the instance and the arguments to calls. It then returns the preset answer,
 * or setPropertyAnswer for setProperty. Tests set these fields first and inspect calls afterwards.
 */
#include "fakeinspector.h"

#include "objectmodel/constructor.h"
#include "objectmodel/method.h"
#include "objectmodel/property.h"

namespace Pravik {

SharedPtr<Object> FakeInspector::invoke(const Method &method, Object *instance, const ObjectList &arguments)
{
    calls.append(Call{QStringLiteral("invoke"), method.toString(), instance, arguments});
    return answer;
}

SharedPtr<Object> FakeInspector::getProperty(const Property &property, Object *instance)
{
    calls.append(Call{QStringLiteral("getProperty"), property.name(), instance, ObjectList()});
    return answer;
}

bool FakeInspector::setProperty(const Property &property, Object *instance, const SharedPtr<Object> &value)
{
    calls.append(Call{QStringLiteral("setProperty"), property.name(), instance, ObjectList{value}});
    return setPropertyAnswer;
}

SharedPtr<Object> FakeInspector::construct(const Constructor &constructor, const ObjectList &arguments)
{
    // There is no instance when constructing, so the call records nullptr.
    calls.append(Call{QStringLiteral("construct"), constructor.toString(), nullptr, arguments});
    return answer;
}

} // namespace Pravik
