/*
 * Turns one job into a decode request per take, runs them directly for a lone recording or
 * together through DecodeTakes for several, and hands the outcome with the takes' names to
 * ResultOf.
 */
#include "DecodeJob.h"

#include <utility>

#include "DecodeTakes.h"

namespace jobs {
namespace {

convert::DecodeRequest TakeRequest(const DecodeJobRequest& job, std::size_t take) {
  const TakeSource& source = job.takes[take];
  convert::DecodeRequest request;
  request.recording = source.recording;
  request.tape = job.tape;
  request.channel = source.channel;
  request.channelIndex = source.channelIndex;
  request.polarity = source.polarity;
  request.dropBad = job.dropBad;
  request.batch = job.batch;
  request.keep = job.keep;
  // An empty callback stays empty in the request, since calling a wrapper around it would throw
  // std::bad_function_call. The wrappers add the take's index and hold job by reference, so job
  // must outlive the request.
  if (job.progress)
    request.progress = [&job, take](double fraction) { job.progress(take, fraction); };
  if (job.settled) {
    request.settled = [&job, take](const decode::DecodedBlock& block) { job.settled(take, block); };
  }
  return request;
}

}  // namespace

DecodeJobResult RunDecodeJob(const DecodeJobRequest& request) {
  std::vector<std::string> files;
  for (const TakeSource& take : request.takes) files.push_back(take.recording);
  // The single outcome is wrapped as a list of one, which makes Merged() false in the result.
  if (request.takes.size() == 1) {
    convert::TakesOutcome outcome;
    outcome.takes.push_back(convert::DecodeRecording(TakeRequest(request, 0)));
    return ResultOf(std::move(files), std::move(outcome));
  }
  std::vector<convert::DecodeRequest> takes;
  for (std::size_t k = 0; k < request.takes.size(); ++k) takes.push_back(TakeRequest(request, k));
  return ResultOf(std::move(files), convert::DecodeTakes(takes, request.tape, request.dropBad));
}

}  // namespace jobs
