#include "util/Uuid.h"

#include <boost/uuid/random_generator.hpp>
#include <boost/uuid/uuid.hpp>
#include <boost/uuid/uuid_io.hpp>

namespace oru::util {

std::string createUuidString() {
  // A Mersenne twister seeded in full from the system's random source; the version and variant
  // bits are set by the generator.
  boost::uuids::random_generator_mt19937 generator;
  return boost::uuids::to_string(generator());
}

}  // namespace oru::util
