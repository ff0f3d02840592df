package com.velmor.parlon.client.portable.protocol;

import static org.junit.Assert.assertArrayEquals;
import static org.junit.Assert.assertEquals;
import static org.junit.Assert.assertFalse;
import static org.junit.Assert.assertNotNull;
import static org.junit.Assert.assertNull;
import static org.junit.Assert.assertTrue;
import static org.junit.Assert.fail;

import com.google.protobuf.ByteString;
import com.velmor.parlon.api.proto.ParlonConversation.ConversationDelta;
import java.nio.charset.StandardCharsets;
import java.util.Arrays;
import java.util.List;
import org.junit.After;
import org.junit.Before;
import org.junit.Test;
import parlon.api.ProtobufOuterClass.Protobuf;
import parlon.api.ProtobufOuterClass.ProtobufMapEntry;
import parlon.api.params.RequestLoggingParamsOuterClass.RequestLoggingParams;

/** One processor and one recording callback driven through the Java proxies. */
public class ProcessorBridgeTest {
  private Processor processor;
  private RecordingCallback cb;

  @Before
  public void setUp() {
    processor = new Processor();
    cb = new RecordingCallback();
  }

  @After
  public void tearDown() {
    processor.delete();
    cb.delete();
  }

  @Test
  public void serverDeltaReachesTheCallbackAndTheAnswerGoesBackToTheServer() {
    processor.processDeltaFromParlon(Deltas.serverDelta("c1", "e1", 100, "speak", "XY"), cb);

    assertEquals(
        Arrays.asList("onDeltaReceived(e1)", "performClientOperation(c1, 100, speak)",
            "onDeltaProcessed(e1)"),
        withoutLogs(cb.events));
    assertEquals("processor.cc", cb.eventsOf("logDebug").get(0).split("[(,]")[1]);
    assertArrayEquals("XY".getBytes(StandardCharsets.US_ASCII), cb.clientOpData.get(0));

    cb.events.clear();
    processor.processInteractionFromUser("c1", 100, Deltas.okResult(), cb);

    assertEquals(Arrays.asList("sendToParlonServer()"), withoutLogs(cb.events));
    ConversationDelta sent = cb.sent.get(0);
    assertEquals("c1", sent.getConversationKey().toStringUtf8());
    assertEquals(100, sent.getInteractionDelta(0).getInResponseTo());
    assertEquals(9, sent.getInteractionDelta(0).getInteractionId());
  }

  @Test
  public void callbackMayAnswerFromInsideTheCall() {
    cb.onClientOp = () -> {
      cb.onClientOp = null;
      processor.processInteractionFromUser("c1", 100, Deltas.okResult(), cb);
    };
    processor.processDeltaFromParlon(Deltas.serverDelta("c1", "e1", 100, "speak", ""), cb);

    assertEquals(Arrays.asList("onDeltaReceived(e1)", "performClientOperation(c1, 100, speak)",
                     "sendToParlonServer()", "onDeltaProcessed(e1)"),
        withoutLogs(cb.events));
    assertEquals(100, cb.sent.get(0).getInteractionDelta(0).getInResponseTo());
  }

  @Test
  public void operationWithoutRenderingBytesCarriesAnEmptyDataArray() {
    processor.processDeltaFromParlon(
        Deltas.delta("conversation_key: \"c1\" interaction_delta { interaction_id: 101"
            + " from_parlon { client_op { client_op_name: \"ask\" } } }"),
        cb);
    assertEquals(1, cb.clientOpData.size());
    assertNotNull(cb.clientOpData.get(0));
    assertEquals(0, cb.clientOpData.get(0).length);
  }

  @Test
  public void freshProcessorSendsOnlyTheLoggingParameter() {
    ConversationDelta delta = processor.getDeltaToSend();

    assertEquals(0, delta.getInteractionDeltaCount());
    assertFalse(delta.hasConversationKey());
    List<ProtobufMapEntry> params = delta.getParamsDelta().getParamList();
    assertEquals(1, params.size());
    assertEquals(Deltas.LOGGING_PARAMS, params.get(0).getKey());
    RequestLoggingParams logging;
    try {
      logging = RequestLoggingParams.parseFrom(params.get(0).getValue().getProtobufData());
    } catch (com.google.protobuf.InvalidProtocolBufferException e) {
      throw new AssertionError(e);
    }
    assertEquals(RequestLoggingParams.RequestReasonEnum.REAL_USER, logging.getRequestReasonEnum());
  }

  @Test
  public void getParamAnswersNullForAnAbsentNameAndTheStoredValueOtherwise() {
    assertNull(processor.getParam("no.such.param"));

    Protobuf value = Deltas.loggingParams("e7");
    processor.setParam(Deltas.LOGGING_PARAMS, value);
    assertEquals(value, processor.getParam(Deltas.LOGGING_PARAMS));
  }

  @Test
  public void exceptionInACallbackReachesTheCallerAndStopsLaterUpcalls() {
    ConversationDelta twoOps = Deltas.delta("conversation_key: \"c1\""
        + " interaction_delta { interaction_id: 1 from_parlon { client_op { client_op_name: \"a\" } } }"
        + " interaction_delta { interaction_id: 2 from_parlon { client_op { client_op_name: \"b\" } } }");
    cb.clientOpsToFail = 1;

    try {
      processor.processDeltaFromParlon(twoOps, cb);
      fail("the callback's exception did not reach the caller");
    } catch (IllegalStateException e) {
      assertEquals("client op refused", e.getMessage());
    }

    List<String> after = cb.events.subList(
        cb.events.indexOf("performClientOperation(c1, 1, a)") + 1, cb.events.size());
    assertTrue("later upcalls reached Java: " + after, after.isEmpty());

    // The next call is a fresh dispatch: upcalls reach Java again.
    cb.events.clear();
    processor.processInteractionFromUser("c1", 2, Deltas.okResult(), cb);
    assertEquals(Arrays.asList("sendToParlonServer()"), withoutLogs(cb.events));
  }

  @Test
  public void textsAreCutAtAZeroByte() {
    processor.processDeltaFromParlon(Deltas.serverDelta("c\u0000tail", "e\u0000x", 5, "op", ""), cb);

    assertEquals(
        Arrays.asList("onDeltaReceived(e)", "performClientOperation(c, 5, op)", "onDeltaProcessed(e)"),
        withoutLogs(cb.events));
  }

  @Test
  public void charactersOutsideTheBasicPlaneCrossBothWays() {
    String key = "k\uD83D\uDE00\u00e9\u4e2d";
    processor.processDeltaFromParlon(Deltas.serverDelta(key, "e\uD83C\uDF89", 7, "op", ""), cb);

    assertEquals(Arrays.asList("onDeltaReceived(e\uD83C\uDF89)",
                     "performClientOperation(" + key + ", 7, op)", "onDeltaProcessed(e\uD83C\uDF89)"),
        withoutLogs(cb.events));

    // The key Java hands back must be the server's bytes, or the answer is
    // dropped as belonging to another conversation.
    cb.events.clear();
    processor.processInteractionFromUser(key, 7, Deltas.okResult(), cb);
    assertEquals(Arrays.asList("sendToParlonServer()"), withoutLogs(cb.events));
    assertEquals(ByteString.copyFrom(key.getBytes(StandardCharsets.UTF_8)),
        cb.sent.get(0).getConversationKey());
  }

  @Test
  public void invalidUtf8FromTheServerBecomesReplacementCharacters() {
    ConversationDelta delta = Deltas.serverDelta("c1", "e1", 3, "op", "").toBuilder()
        .setConversationKey(ByteString.copyFrom(new byte[] {'a', (byte) 0xff, (byte) 0xf0, (byte) 0x9f, 'b'}))
        .build();
    processor.processDeltaFromParlon(delta, cb);

    assertEquals("performClientOperation(a\uFFFD\uFFFDb, 3, op)", cb.eventsOf("performClientOperation").get(0));
  }

  @Test
  public void secondConnectChangesNothing() {
    LogDebugOnly logOnly = new LogDebugOnly();
    long handle = ProcessorCallback.getCPtr(logOnly);
    // Connecting again, even as a strong reference of another object, keeps
    // the first connection and its override table.
    parlon_wrapperJNI.ProcessorCallback_director_connect(cb, handle, true, false);

    processor.processDeltaFromParlon(Deltas.serverDelta("c1", "e1", 1, "op", ""), logOnly);
    assertTrue(cb.events.isEmpty());
    assertFalse(logOnly.lines.isEmpty());
    logOnly.delete();
  }

  @Test
  public void deleteDisconnectsOnceAndLeavesAHandleOfZero() {
    RecordingCallback other = new RecordingCallback();
    other.delete();
    assertEquals(1, other.disconnects);
    assertEquals(0, ProcessorCallback.getCPtr(other));
    other.delete();
    assertEquals(1, other.disconnects);

    processor.delete();
    assertEquals(0, Processor.getCPtr(processor));
    try {
      processor.getDeltaToSend();
      fail("a deleted processor was used");
    } catch (NullPointerException e) {
      // expected
    }
  }

  @Test
  public void ownershipCanMoveToTheNativeSideAndBack() {
    cb.swigReleaseOwnership();
    processor.processDeltaFromParlon(Deltas.serverDelta("c1", "e1", 1, "op", ""), cb);
    cb.swigTakeOwnership();
    processor.processDeltaFromParlon(Deltas.serverDelta("c1", "e1", 2, "op", ""), cb);
    assertEquals(2, cb.eventsOf("performClientOperation").size());
  }

  @Test
  public void resultArrayThatTheHeapCannotHoldRaisesOutOfMemoryError() {
    // The tests run with a small heap; these parameters together are larger.
    long maxHeap = Runtime.getRuntime().maxMemory();
    int chunk = 4 << 20;
    long needed = maxHeap / chunk + 2;
    for (int i = 0; i < needed; i++) {
      processor.setParam("big." + i,
          Protobuf.newBuilder().setProtobufType("t").setProtobufData(ByteString.copyFrom(new byte[chunk])).build());
    }
    try {
      processor.getDeltaToSend();
      fail("no OutOfMemoryError");
    } catch (OutOfMemoryError e) {
      // expected: the bridge returned with the VM's error pending
    }
    // The processor still works.
    assertNull(processor.getParam("no.such.param"));
  }

  static List<String> withoutLogs(List<String> events) {
    List<String> out = new java.util.ArrayList<>();
    for (String e : events) {
      if (!e.startsWith("logDebug(") && !e.startsWith("isInitialized(")) out.add(e);
    }
    return out;
  }
}
