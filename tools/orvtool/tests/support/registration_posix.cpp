/*
 * Empty steps, so the same test environment works without registration.
 */
#include "support/registration.h"

namespace orvtool::test {

void ComponentRegistration::SetUp() {}
void ComponentRegistration::TearDown() {}

}  // namespace orvtool::test
