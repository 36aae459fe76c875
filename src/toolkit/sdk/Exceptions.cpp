/*
 * Each constructor hands its finished text up the base-class chain until Exception stores a copy
 * in message_, which message() returns. The derived classes add no state, so the type alone tells
 * failures apart, and a handler for logic_error or runtime_error catches its whole branch.
 */
#include "Exceptions.h"

namespace ORB {

Exception::Exception() : message_("Exception error.") {}
Exception::Exception(const std::string& text) : message_(text) {}
Exception::~Exception() {}
std::string Exception::message() const { return message_; }

logic_error::logic_error(const std::string& text) : Exception(text) {}
domain_error::domain_error(const std::string& text) : logic_error(text) {}
invalid_argument::invalid_argument(const std::string& text) : logic_error(text) {}
length_error::length_error(const std::string& text) : logic_error(text) {}
out_of_range::out_of_range(const std::string& text) : logic_error(text) {}

runtime_error::runtime_error(const std::string& text) : Exception(text) {}
range_error::range_error(const std::string& text) : runtime_error(text) {}
overflow_error::overflow_error(const std::string& text) : runtime_error(text) {}
underflow_error::underflow_error(const std::string& text) : runtime_error(text) {}

}  // namespace ORB
