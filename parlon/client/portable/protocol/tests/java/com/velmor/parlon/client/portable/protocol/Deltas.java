package com.velmor.parlon.client.portable.protocol;

import com.google.protobuf.ByteString;
import com.google.protobuf.TextFormat;
import com.velmor.parlon.api.proto.ParlonConversation.ClientInteraction;
import com.velmor.parlon.api.proto.ParlonConversation.ConversationDelta;
import parlon.api.ProtobufOuterClass.Protobuf;
import parlon.api.params.RequestLoggingParamsOuterClass.RequestLoggingParams;

/** Messages for the bridge's tests, written in protobuf text format. */
final class Deltas {
  static final String LOGGING_PARAMS = "prln.request.logging.params";

  private Deltas() {}

  static ConversationDelta delta(String text) {
    ConversationDelta.Builder builder = ConversationDelta.newBuilder();
    try {
      TextFormat.merge(text, builder);
    } catch (TextFormat.ParseException e) {
      throw new AssertionError(e);
    }
    return builder.build();
  }

  static ClientInteraction interaction(String text) {
    ClientInteraction.Builder builder = ClientInteraction.newBuilder();
    try {
      TextFormat.merge(text, builder);
    } catch (TextFormat.ParseException e) {
      throw new AssertionError(e);
    }
    return builder.build();
  }

  /** The request-logging parameter with event id {@code eventId}. */
  static Protobuf loggingParams(String eventId) {
    return Protobuf.newBuilder()
        .setProtobufType("parlon.api.params.RequestLoggingParams")
        .setProtobufData(RequestLoggingParams.newBuilder().setEventId(eventId).build().toByteString())
        .build();
  }

  /**
   * A server delta of conversation {@code key} with event id {@code eventId}
   * and one client operation {@code opName} of interaction {@code id}
   * carrying rendering bytes {@code rendering}.
   */
  static ConversationDelta serverDelta(
      String key, String eventId, int id, String opName, String rendering) {
    return delta("opaque_token: \"t1\" interaction_delta { interaction_id: " + id
        + " from_parlon { client_op { client_op_name: \"" + opName + "\" }"
        + " device_specific_rendering: \"" + rendering + "\" } }")
        .toBuilder()
        .setConversationKey(ByteString.copyFromUtf8(key))
        .setParamsDelta(parlon.api.ConversationParamsOuterClass.ConversationParams.newBuilder()
                            .addParam(parlon.api.ProtobufOuterClass.ProtobufMapEntry.newBuilder()
                                          .setKey(LOGGING_PARAMS)
                                          .setValue(loggingParams(eventId))))
        .build();
  }

  static ClientInteraction okResult() {
    return interaction("client_op_result { response_code { status_code: OK } }");
  }
}
