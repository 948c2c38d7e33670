// The --help text of kelbry-sample; the manual page lists the same options.
#ifndef KELBRY_SAMPLE_USAGE_H_
#define KELBRY_SAMPLE_USAGE_H_

#include <string>

namespace kelbry {

std::string SampleUsageText();

}  // namespace kelbry

#endif  // KELBRY_SAMPLE_USAGE_H_
