package com.velmor.parlon.client.portable.protocol;

import static org.junit.Assert.assertEquals;
import static org.junit.Assert.assertTrue;
import static org.junit.Assert.fail;

import java.util.Arrays;
import java.util.Collection;
import org.junit.Test;
import org.junit.runner.RunWith;
import org.junit.runners.Parameterized;
import org.junit.runners.Parameterized.Parameters;

/**
 * Every export's argument errors: the Java exception and its text, and
 * neither the engine nor the callback reached.
 */
@RunWith(Parameterized.class)
public class BridgeErrorTest {
  private static final byte[] GARBAGE = {(byte) 0xff};
  private static final String NULL_STRING = "null string";
  private static final String NULL_ARRAY = "null array";
  private static final String NULL_CALLBACK =
      "parlon_client::ProcessorCallback const & reference is null";

  private static String unparsable(String type) {
    return "Unable to parse parlon::api::" + type + " protocol message.";
  }

  /** One export called with one bad argument: p and cb are the handles. */
  interface Call {
    void run(long p, Processor proxy, long cb, RecordingCallback cbProxy);
  }

  private static Object[] row(String what, Class<? extends Throwable> type, String message, Call call) {
    return new Object[] {what, type, message, call};
  }

  @Parameters(name = "{0}")
  public static Collection<Object[]> rows() {
    byte[] delta = Deltas.serverDelta("c1", "e1", 1, "op", "").toByteArray();
    byte[] ok = Deltas.okResult().toByteArray();
    byte[] value = Deltas.loggingParams("e2").toByteArray();
    Class<NullPointerException> npe = NullPointerException.class;
    Class<RuntimeException> rte = RuntimeException.class;
    return Arrays.asList(
        row("delta garbage", rte, unparsable("ConversationDelta"),
            (p, pp, cb, cbp) -> parlon_wrapperJNI.Processor_processDeltaFromParlon(p, pp, GARBAGE, cb, cbp)),
        row("delta null array", npe, NULL_ARRAY,
            (p, pp, cb, cbp) -> parlon_wrapperJNI.Processor_processDeltaFromParlon(p, pp, null, cb, cbp)),
        row("delta null callback", npe, NULL_CALLBACK,
            (p, pp, cb, cbp) -> parlon_wrapperJNI.Processor_processDeltaFromParlon(p, pp, delta, 0, null)),
        row("delta proxy null", npe, NULL_ARRAY, (p, pp, cb, cbp) -> pp.processDeltaFromParlon(null, cbp)),
        row("user interaction garbage", rte, unparsable("ClientInteraction"),
            (p, pp, cb, cbp) -> parlon_wrapperJNI.Processor_processInteractionFromUser__SWIG_0(
                p, pp, GARBAGE, true, cb, cbp)),
        row("user interaction null callback", npe, NULL_CALLBACK,
            (p, pp, cb, cbp) -> parlon_wrapperJNI.Processor_processInteractionFromUser__SWIG_0(
                p, pp, ok, true, 0, null)),
        row("op result null key", npe, NULL_STRING,
            (p, pp, cb, cbp) -> parlon_wrapperJNI.Processor_processInteractionFromUser__SWIG_1(
                p, pp, null, 1, ok, cb, cbp)),
        row("op result garbage", rte, unparsable("ClientInteraction"),
            (p, pp, cb, cbp) -> parlon_wrapperJNI.Processor_processInteractionFromUser__SWIG_1(
                p, pp, "c1", 1, GARBAGE, cb, cbp)),
        row("op result null callback", npe, NULL_CALLBACK,
            (p, pp, cb, cbp) -> parlon_wrapperJNI.Processor_processInteractionFromUser__SWIG_1(
                p, pp, "c1", 1, ok, 0, null)),
        row("setParam null name", npe, NULL_STRING,
            (p, pp, cb, cbp) -> parlon_wrapperJNI.Processor_setParam(p, pp, null, value)),
        row("setParam garbage", rte, unparsable("Protobuf"),
            (p, pp, cb, cbp) -> parlon_wrapperJNI.Processor_setParam(p, pp, "x.y", GARBAGE)),
        row("setParam null array", npe, NULL_ARRAY,
            (p, pp, cb, cbp) -> parlon_wrapperJNI.Processor_setParam(p, pp, "x.y", null)),
        row("getParam null name", npe, NULL_STRING,
            (p, pp, cb, cbp) -> parlon_wrapperJNI.Processor_getParam(p, pp, null)),
        row("cancel null callback", npe, NULL_CALLBACK,
            (p, pp, cb, cbp) -> parlon_wrapperJNI.Processor_cancelConversation(p, pp, 0, null)),
        row("init done null error", npe, NULL_STRING,
            (p, pp, cb, cbp) -> parlon_wrapperJNI.Processor_onInitializationDone(p, pp, null, cb, cbp)),
        row("init done null callback", npe, NULL_CALLBACK,
            (p, pp, cb, cbp) -> parlon_wrapperJNI.Processor_onInitializationDone(p, pp, "", 0, null)),
        row("js result null id", npe, NULL_STRING,
            (p, pp, cb, cbp) -> parlon_wrapperJNI.Processor_onJavascriptResult(p, pp, null, "", "", cb, cbp)),
        row("js result null result", npe, NULL_STRING,
            (p, pp, cb, cbp) -> parlon_wrapperJNI.Processor_onJavascriptResult(p, pp, "1", null, "", cb, cbp)),
        row("js result null error", npe, NULL_STRING,
            (p, pp, cb, cbp) -> parlon_wrapperJNI.Processor_onJavascriptResult(p, pp, "1", "", null, cb, cbp)),
        row("js result null callback", npe, NULL_CALLBACK,
            (p, pp, cb, cbp) -> parlon_wrapperJNI.Processor_onJavascriptResult(p, pp, "1", "", "", 0, null)),
        row("read done null key", npe, NULL_STRING,
            (p, pp, cb, cbp) -> parlon_wrapperJNI.Processor_onReadContentDone(p, pp, null, null, cb, cbp)),
        row("read done null callback", npe, NULL_CALLBACK,
            (p, pp, cb, cbp) -> parlon_wrapperJNI.Processor_onReadContentDone(p, pp, "k", null, 0, null)),
        row("write done null key", npe, NULL_STRING,
            (p, pp, cb, cbp) -> parlon_wrapperJNI.Processor_onWriteContentDone(p, pp, null, true, cb, cbp)),
        row("write done null callback", npe, NULL_CALLBACK,
            (p, pp, cb, cbp) -> parlon_wrapperJNI.Processor_onWriteContentDone(p, pp, "k", true, 0, null)),
        row("new processor null name", npe, NULL_STRING,
            (p, pp, cb, cbp) -> assertEquals(0, parlon_wrapperJNI.new_Processor__SWIG_1(null))),
        row("processor handle 0", npe, "parlon_client::Processor is null",
            (p, pp, cb, cbp) -> parlon_wrapperJNI.Processor_processDeltaFromParlon(0, null, delta, cb, cbp)),
        row("callback op garbage", rte, unparsable("ClientOp"),
            (p, pp, cb, cbp) -> parlon_wrapperJNI.ProcessorCallback_performClientOperation(
                cb, cbp, "k", 1, GARBAGE, null)),
        row("callback op null key", npe, NULL_STRING,
            (p, pp, cb, cbp) -> parlon_wrapperJNI.ProcessorCallback_performClientOperation(
                cb, cbp, null, 1, new byte[0], null)),
        row("callback send garbage", rte, unparsable("ConversationDelta"),
            (p, pp, cb, cbp) -> parlon_wrapperJNI.ProcessorCallback_sendToParlonServer(cb, cbp, GARBAGE)),
        row("callback log null text", npe, NULL_STRING,
            (p, pp, cb, cbp) -> parlon_wrapperJNI.ProcessorCallback_logDebug(cb, cbp, "t", null)),
        row("callback explicit null text", npe, NULL_STRING,
            (p, pp, cb, cbp) -> parlon_wrapperJNI.ProcessorCallback_runSwigExplicitProcessorCallback(
                cb, cbp, null, "s")),
        row("callback write null key", npe, NULL_STRING,
            (p, pp, cb, cbp) -> parlon_wrapperJNI.ProcessorCallback_writeContent(cb, cbp, null, null)),
        row("callback handle 0", npe, "parlon_client::ProcessorCallback is null",
            (p, pp, cb, cbp) -> parlon_wrapperJNI.ProcessorCallback_logError(0, null, "e")));
  }

  private final Class<? extends Throwable> type;
  private final String message;
  private final Call call;

  public BridgeErrorTest(String what, Class<? extends Throwable> type, String message, Call call) {
    this.type = type;
    this.message = message;
    this.call = call;
  }

  @Test
  public void raisesItsExceptionWithoutReachingTheEngine() {
    Processor processor = new Processor();
    Processor reference = new Processor();
    RecordingCallback cb = new RecordingCallback();
    try {
      try {
        call.run(Processor.getCPtr(processor), processor, ProcessorCallback.getCPtr(cb), cb);
        fail("no exception");
      } catch (Throwable t) {
        assertEquals(type, t.getClass());
        assertEquals(message, t.getMessage());
      }
      assertTrue("upcalls: " + cb.events, cb.events.isEmpty());
      assertEquals(reference.getDeltaToSend(), processor.getDeltaToSend());
    } finally {
      processor.delete();
      reference.delete();
      cb.delete();
    }
  }
}
