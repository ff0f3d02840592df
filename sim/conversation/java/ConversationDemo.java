import com.google.protobuf.TextFormat;
import com.velmor.parlon.api.proto.ParlonClientOp.ClientOp;
import com.velmor.parlon.api.proto.ParlonConversation.ClientInteraction;
import com.velmor.parlon.api.proto.ParlonConversation.ConversationDelta;
import com.velmor.parlon.client.portable.protocol.Processor;
import com.velmor.parlon.client.portable.protocol.ProcessorCallback;
import java.io.IOException;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Paths;
import java.util.ArrayList;
import java.util.List;

/**
 * ConversationDemo SCRIPT: drives a conversation processor of libmerosa.so
 * through its Java API with the steps of SCRIPT and prints every callback
 * the engine makes, one line each. Steps start with a line "> server" (a
 * server delta follows) or "> result KEY ID" (the client-operation result
 * for interaction ID of conversation KEY follows), in protobuf text format;
 * '#' lines are comments. At the end it prints the delta left to send.
 */
public final class ConversationDemo {
  private static final class PrintingCallback extends ProcessorCallback {
    @Override
    public void performClientOperation(
        String conversationKey, int interactionId, ClientOp clientOp, byte[] data) {
      System.out.println("performClientOperation(" + conversationKey + ", " + interactionId
          + ", " + TextFormat.shortDebugString(clientOp) + ", " + data.length + " bytes)");
    }

    @Override
    public void sendToParlonServer(ConversationDelta delta) {
      System.out.println("sendToParlonServer(" + TextFormat.shortDebugString(delta) + ")");
    }

    @Override
    public void logError(String text) {
      System.out.println("logError(" + text + ")");
    }

    @Override
    public void logDebug(String tag, String text) {
      String first = text.split("\n", 2)[0];
      System.out.println("logDebug(" + tag + ", " + first + ")");
    }

    @Override
    public void onDeltaProcessed(String eventId) {
      System.out.println("onDeltaProcessed(" + eventId + ")");
    }

    @Override
    public void onDeltaReceived(String eventId) {
      System.out.println("onDeltaReceived(" + eventId + ")");
    }
  }

  private static final class Step {
    final String header;
    final StringBuilder body = new StringBuilder();

    Step(String header) {
      this.header = header;
    }
  }

  private static List<Step> readScript(String path) throws IOException {
    List<Step> steps = new ArrayList<>();
    for (String line : Files.readAllLines(Paths.get(path), StandardCharsets.UTF_8)) {
      if (line.startsWith("#")) continue;
      if (line.startsWith("> ")) {
        steps.add(new Step(line.substring(2).trim()));
      } else if (!steps.isEmpty()) {
        steps.get(steps.size() - 1).body.append(line).append('\n');
      } else if (!line.trim().isEmpty()) {
        throw new IOException(path + ": text before the first step: " + line);
      }
    }
    return steps;
  }

  private static void play(Step step, Processor processor, ProcessorCallback cb)
      throws IOException {
    String[] words = step.header.split("\\s+");
    if (words[0].equals("server") && words.length == 1) {
      ConversationDelta.Builder delta = ConversationDelta.newBuilder();
      TextFormat.merge(step.body, delta);
      processor.processDeltaFromParlon(delta.build(), cb);
    } else if (words[0].equals("result") && words.length == 3) {
      ClientInteraction.Builder result = ClientInteraction.newBuilder();
      TextFormat.merge(step.body, result);
      processor.processInteractionFromUser(
          words[1], Integer.parseInt(words[2]), result.build(), cb);
    } else {
      throw new IOException("unknown step: > " + step.header);
    }
  }

  public static void main(String[] args) throws IOException {
    if (args.length != 1) {
      System.err.println("usage: ConversationDemo SCRIPT");
      System.exit(2);
    }
    List<Step> steps = readScript(args[0]);
    Processor processor = new Processor();
    PrintingCallback cb = new PrintingCallback();
    try {
      for (Step step : steps) {
        System.out.println("== " + step.header);
        play(step, processor, cb);
      }
      System.out.println("== left to send");
      System.out.println(TextFormat.shortDebugString(processor.getDeltaToSend()));
    } finally {
      processor.delete();
      cb.delete();
    }
  }
}
