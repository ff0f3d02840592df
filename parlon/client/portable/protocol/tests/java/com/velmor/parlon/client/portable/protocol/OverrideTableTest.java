package com.velmor.parlon.client.portable.protocol;

import static org.junit.Assert.assertEquals;
import static org.junit.Assert.assertFalse;
import static org.junit.Assert.assertTrue;

import java.util.ArrayList;
import java.util.Arrays;
import java.util.Collections;
import java.util.List;
import org.junit.Test;

/** Which Java methods the engine's calls reach, by what the subclass overrides. */
public class OverrideTableTest {
  /** A conversation that makes the engine call all nine of its callback operations. */
  private static void converse(ProcessorCallback cb, Runnable beforeInitDone) {
    Processor processor = new Processor();
    try {
      processor.processDeltaFromParlon(
          Deltas.delta("conversation_key: \"c1\" interaction_delta { interaction_id: 101"
              + " from_parlon { client_op { client_op_name: \"ask\" } } }"
              + " whats_next_map { key: \"k\" value { jwn_program: \"function jwnMain(d) {}\" } }")
              .toBuilder()
              .setParamsDelta(parlon.api.ConversationParamsOuterClass.ConversationParams.newBuilder()
                  .addParam(parlon.api.ProtobufOuterClass.ProtobufMapEntry.newBuilder()
                      .setKey(Deltas.LOGGING_PARAMS)
                      .setValue(Deltas.loggingParams("e1"))))
              .build(),
          cb);
      processor.processInteractionFromUser("c1", 101,
          Deltas.interaction("client_op_result { response_code { status_code: OK } }"
              + " whats_next_key: \"k\""),
          cb);
      beforeInitDone.run();
      processor.onInitializationDone("", cb);
      // A run that fails hands the waiting delta to the server with an error.
      String executionId = cb instanceof RecordingCallback && !((RecordingCallback) cb).runIds.isEmpty()
          ? ((RecordingCallback) cb).runIds.get(0)
          : "none";
      processor.onJavascriptResult(executionId, "", "script failed", cb);
    } finally {
      processor.delete();
    }
  }

  @Test
  public void fullOverrideReceivesEveryOperationTheEngineCalls() {
    RecordingCallback cb = new RecordingCallback();
    converse(cb, () -> cb.initialized = true);
    List<String> called = cb.methodsCalled();
    Collections.sort(called);
    cb.delete();

    assertEquals(Arrays.asList("initialize", "isInitialized", "logDebug", "logError",
                     "onDeltaProcessed", "onDeltaReceived", "performClientOperation", "run",
                     "sendToParlonServer"),
        called);
  }

  @Test
  public void logDebugOnlySubclassReceivesOnlyLogDebug() {
    LogDebugOnly cb = new LogDebugOnly();
    long handle = ProcessorCallback.getCPtr(cb);
    converse(cb, () -> {});

    assertFalse(cb.lines.isEmpty());
    assertTrue(cb.lines.contains("processor.cc"));
    // Not overridden: the engine's question gets the default answer.
    assertFalse(parlon_wrapperJNI.ProcessorCallback_isInitialized(handle, cb));
    assertFalse(parlon_wrapperJNI.ProcessorCallback_hasContentStore(handle, cb));
    cb.delete();
  }

  @Test
  public void plainCallbackReceivesNothing() {
    ProcessorCallback cb = new ProcessorCallback();
    converse(cb, () -> {});
    // Its own methods run the default bodies, which do nothing.
    assertFalse(cb.isInitialized());
    assertFalse(cb.hasContentStore());
    cb.logDebug("t", "x");
    cb.delete();
  }

  /** Every callback export reaches the override, or the default body for a subclass's super call. */
  @Test
  public void callbackExportsDispatchToTheJavaOverride() {
    RecordingCallback cb = new RecordingCallback();
    long h = ProcessorCallback.getCPtr(cb);
    byte[] op = com.velmor.parlon.api.proto.ParlonClientOp.ClientOp.newBuilder()
                    .setClientOpName("x").build().toByteArray();
    parlon_wrapperJNI.ProcessorCallback_performClientOperation(h, cb, "k", 3, op, null);
    parlon_wrapperJNI.ProcessorCallback_sendToParlonServer(h, cb, new byte[0]);
    parlon_wrapperJNI.ProcessorCallback_logError(h, cb, "e");
    parlon_wrapperJNI.ProcessorCallback_logDebug(h, cb, "t", "d");
    parlon_wrapperJNI.ProcessorCallback_onDeltaProcessed(h, cb, "p");
    parlon_wrapperJNI.ProcessorCallback_onDeltaReceived(h, cb, "r");
    cb.initialized = true;
    assertTrue(parlon_wrapperJNI.ProcessorCallback_isInitialized(h, cb));
    parlon_wrapperJNI.ProcessorCallback_initialize(h, cb, "s");
    parlon_wrapperJNI.ProcessorCallback_run(h, cb, "id", "s");
    parlon_wrapperJNI.ProcessorCallback_tearDown(h, cb);
    assertTrue(parlon_wrapperJNI.ProcessorCallback_hasContentStore(h, cb));
    parlon_wrapperJNI.ProcessorCallback_readContent(h, cb, "rk");
    parlon_wrapperJNI.ProcessorCallback_writeContent(h, cb, "wk", new byte[] {1, 2});
    parlon_wrapperJNI.ProcessorCallback_writeContent(h, cb, "wk", null);

    assertEquals(Arrays.asList("performClientOperation(k, 3, x)", "sendToParlonServer()",
                     "logError(e)", "logDebug(t, d)", "onDeltaProcessed(p)", "onDeltaReceived(r)",
                     "isInitialized()", "initialize(s)", "run(id)", "tearDown()",
                     "hasContentStore()", "readContent(rk)", "writeContent(wk, 2)",
                     "writeContent(wk, 0)"),
        cb.events);
    // A raw-data null array reaches the engine as no data, which the
    // director hands to Java as an empty array.
    assertEquals(0, cb.clientOpData.get(0).length);

    List<String> before = new ArrayList<>(cb.events);
    // The explicit base bodies do nothing and answer false.
    parlon_wrapperJNI.ProcessorCallback_logDebugSwigExplicitProcessorCallback(h, cb, "t", "d");
    assertFalse(parlon_wrapperJNI.ProcessorCallback_isInitializedSwigExplicitProcessorCallback(h, cb));
    assertFalse(
        parlon_wrapperJNI.ProcessorCallback_hasContentStoreSwigExplicitProcessorCallback(h, cb));
    assertEquals(before, cb.events);
    cb.delete();
  }
}
