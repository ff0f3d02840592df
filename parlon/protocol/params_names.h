// Names of the conversation parameters that the system gives a meaning.
// Every other name is carried as it comes. Names that begin with "_" are the
// engine's own and leave it only when asked for (ParamsView::kIncludeInternal).
#ifndef PARLON_PROTOCOL_PARAMS_NAMES_H_
#define PARLON_PROTOCOL_PARAMS_NAMES_H_

namespace parlon_server {

// parlon.api.params.ClientExecutionParams: batching of client-operation
// results and the execution plan of a server delta.
inline constexpr char kClientExecutionParamsName[] =
    "prln.client.execution.params";
// parlon.api.DeviceCapabilities, supplied by the application.
inline constexpr char kDeviceCapabilitiesParamsName[] =
    "prln.device.capabilities";
// parlon.api.params.DeviceProperties, supplied by the application.
inline constexpr char kDevicePropertiesParamsName[] = "prln.device.properties";
// parlon.api.params.InternalExecutionParams: input of the plan generator.
inline constexpr char kInternalExecutionParamsName[] =
    "prln.server_only.execution.params";
// parlon.api.params.InteractionParams: interaction states.
inline constexpr char kInteractionParamsName[] = "prln.interaction.params";
// parlon.api.params.RequestLoggingParams: event id and request reason.
inline constexpr char kRequestLoggingParamsName[] =
    "prln.request.logging.params";

}  // namespace parlon_server

namespace parlon {

// Followed by a What's Next key: the parlon.api.Program bound to that key.
inline constexpr char kProgramParamPrefix[] = "_program_";
// The parlon.api.Interaction that a CAL run is processing.
inline constexpr char kCurrentInteractionParamName[] = "_current_interaction";

}  // namespace parlon

#endif  // PARLON_PROTOCOL_PARAMS_NAMES_H_
