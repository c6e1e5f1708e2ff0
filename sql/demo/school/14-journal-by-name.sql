/* The movement journal and the search by surname on the demo school.

   The journal's stand-in reads the movement records (type 76, the grid of
   the pupil's tab "Движение") of the arrivals ("Прибыл(а)") dated within the
   range, of the pupils who stand or stood in a class below the object: the
   pupils of the first classes arrived on the first day of the school year
   the demo was set up in, the others a year before, and an admission or a
   return made in the demo shows on its date; its departures are the
   departures made from those classes. Where a pupil came from is his own
   card's: the first classes from pre-school, the others from another
   school. The searches by surname find the pupils in their classes and the
   employees of the staff as they stand now, each with the object model's
   OBJ_ID and LINK_ID, so that a found person opens in the tree. The three
   buttons go on the school's bar (made here when the school has none yet). */

/* The movement records of a class, found by the class they name. */
CREATE INDEX DEMO_VALR_VAL ON VALR (PARAM_ID, VAL);
COMMIT;

SET TERM ^ ;

/* Where each pupil came from, on his card: the first classes from
   pre-school, the others from another school. */
EXECUTE BLOCK
AS
DECLARE P BIGINT;
DECLARE CLASS_NAME VARCHAR(255);
BEGIN
  FOR SELECT K.OBJ_ID, CV.VAL FROM LINKS K
        JOIN OBJECTS Q ON Q.OBJ_ID = K.OBJ_ID AND Q.TYPE_ID = 10
        JOIN VALS CV ON CV.OBJ_ID = K.PARENT_ID AND CV.PARAM_ID = 48 AND CV.IS_DEL = 0
      WHERE K.DATE_DEL IS NULL
      INTO :P, :CLASS_NAME
  DO
    IF (CLASS_NAME STARTING WITH '1') THEN
      EXECUTE PROCEDURE FX_SET_VALUE(78, :P, 815, 10);
    ELSE
    BEGIN
      EXECUTE PROCEDURE FX_SET_VALUE(78, :P, 813, 10);
      EXECUTE PROCEDURE FX_SET_VALUE(104, :P, 3145, 10);
      EXECUTE PROCEDURE FX_SET_VALUE(117, :P, 'МБОУ СОШ № 7', 10);
      EXECUTE PROCEDURE FX_SET_VALUE(160, :P, 3146, 10);
      EXECUTE PROCEDURE FX_SET_VALUE(1345, :P, 4294968408, 10);
    END
END^

/* A value's text (list kinds: the value's). */
CREATE FUNCTION DEMO_TEXT (A_OBJ_ID BIGINT, A_PARAM_ID BIGINT) RETURNS VARCHAR(4000)
AS
DECLARE V VARCHAR(4000);
BEGIN
  SELECT VAL FROM FX_VALUE(:A_OBJ_ID, :A_PARAM_ID, 0, 0) INTO :V;
  RETURN V;
END^

ALTER PROCEDURE R_MOVEMENT_JOURNAL_IN (A_OBJ_ID BIGINT, A_DT_FROM DATE, A_DT_TO DATE)
RETURNS (DATE_IN DATE, IN_OU VARCHAR(255), IN_CLASS VARCHAR(100), TYPE_CLASS VARCHAR(255), PUPIL VARCHAR(255),
         SEX VARCHAR(20), NUM_ORDER VARCHAR(50), DATE_ORDER DATE, IN_IS VARCHAR(255), IN_OU_VID VARCHAR(255),
         IN_OU_SHORT VARCHAR(255), IN_OU_LEGAL VARCHAR(255), IN_OU_DISTRICT VARCHAR(255))
AS
DECLARE R BIGINT;
DECLARE P BIGINT;
BEGIN
  IF (FX_ENTER('R_MOVEMENT_JOURNAL_IN', FX_ARG('OBJ_ID', :A_OBJ_ID) || FX_ARG('DT_FROM', :A_DT_FROM)
      || FX_ARG('DT_TO', :A_DT_TO)) = 1) THEN EXIT;
  IN_OU = LEFT(COALESCE(DEMO_TEXT(:A_OBJ_ID, 2), FX_CAPTION(:A_OBJ_ID, 0)), 255);
  /* The records are reached from the objects below, never tried one by one
     against them: the records of a class (by the index on the class they
     name) and the records of the pupils standing below, so that the journal
     grows with the school. */
  FOR WITH TREE (OBJ_ID) AS (
        SELECT CAST(:A_OBJ_ID AS BIGINT) FROM RDB$DATABASE
        UNION
        SELECT OBJ_ID FROM DEMO_BELOW(:A_OBJ_ID)),
      FOUND (OBJ_ID) AS (
        SELECT C.OBJ_ID FROM TREE T JOIN VALR C ON C.PARAM_ID = 438 AND C.VAL = T.OBJ_ID AND C.IS_DEL = 0
        UNION
        SELECT RL.OBJ_ID FROM TREE T JOIN LINKS PL ON PL.PARENT_ID = T.OBJ_ID
          JOIN LINKS RL ON RL.PARENT_ID = PL.OBJ_ID AND RL.DATE_DEL IS NULL)
      SELECT R.OBJ_ID, RL.PARENT_ID, D.VAL FROM FOUND F
        JOIN OBJECTS R ON R.OBJ_ID = F.OBJ_ID AND R.TYPE_ID = 76
        JOIN LINKS RL ON RL.OBJ_ID = R.OBJ_ID AND RL.DATE_DEL IS NULL
        JOIN VALL K ON K.PARAM_ID = 432 AND K.OBJ_ID = R.OBJ_ID AND K.IS_DEL = 0 AND K.LISTVAL_ID = 806
        JOIN VALD D ON D.PARAM_ID = 433 AND D.OBJ_ID = R.OBJ_ID AND D.IS_DEL = 0
      WHERE D.VAL BETWEEN :A_DT_FROM AND :A_DT_TO
      ORDER BY D.VAL, R.OBJ_ID
      INTO :R, :P, :DATE_IN
  DO
  BEGIN
    IN_CLASS = LEFT(COALESCE(DEMO_TEXT(:R, 437), DEMO_TEXT(:R, 438)), 100);
    TYPE_CLASS = LEFT(DEMO_TEXT(:R, 436), 255);
    PUPIL = LEFT(TRIM(COALESCE(DEMO_TEXT(:P, 55), '') || ' ' || COALESCE(DEMO_TEXT(:P, 56), '') || ' '
                      || COALESCE(DEMO_TEXT(:P, 57), '')), 255);
    SEX = LEFT(DEMO_TEXT(:P, 88), 20);
    NUM_ORDER = LEFT(DEMO_TEXT(:R, 434), 50);
    DATE_ORDER = NULL;
    SELECT VAL FROM VALD WHERE OBJ_ID = :R AND PARAM_ID = 435 AND IS_DEL = 0 INTO :DATE_ORDER;
    IN_IS = LEFT(DEMO_TEXT(:P, 78), 255);
    IN_OU_VID = LEFT(DEMO_TEXT(:P, 104), 255);
    IN_OU_SHORT = LEFT(DEMO_TEXT(:P, 117), 255);
    IN_OU_LEGAL = LEFT(DEMO_TEXT(:P, 160), 255);
    IN_OU_DISTRICT = LEFT(DEMO_TEXT(:P, 1345), 255);
    SUSPEND;
  END
END^

/* The departures (FX_PUPIL_MOVEMENT rows that leave a class for no class)
   dated within the range from the classes below the object, each with
   where the pupil went as the departure dialog sent it; a cancelled
   departure is gone. */
ALTER PROCEDURE R_MOVEMENT_JOURNAL_OUT (A_OBJ_ID BIGINT, A_DT_FROM DATE, A_DT_TO DATE)
RETURNS (DATE_OUT DATE, OUT_OU VARCHAR(255), OUT_CLASS VARCHAR(100), TYPE_CLASS VARCHAR(255), PUPIL VARCHAR(255),
         SEX VARCHAR(20), NUM_ORDER VARCHAR(50), DATE_ORDER DATE, OUT_TO VARCHAR(255), OUT_OU_VID VARCHAR(255),
         OUT_OU_SHORT VARCHAR(255), OUT_OU_LEGAL VARCHAR(255), OUT_OU_DISTRICT VARCHAR(255))
AS
DECLARE P BIGINT;
DECLARE C BIGINT;
DECLARE M BIGINT;
BEGIN
  IF (FX_ENTER('R_MOVEMENT_JOURNAL_OUT', FX_ARG('OBJ_ID', :A_OBJ_ID) || FX_ARG('DT_FROM', :A_DT_FROM)
      || FX_ARG('DT_TO', :A_DT_TO)) = 1) THEN EXIT;
  OUT_OU = LEFT(COALESCE(DEMO_TEXT(:A_OBJ_ID, 2), FX_CAPTION(:A_OBJ_ID, 0)), 255);
  FOR WITH TREE (OBJ_ID) AS (
        SELECT CAST(:A_OBJ_ID AS BIGINT) FROM RDB$DATABASE
        UNION
        SELECT OBJ_ID FROM DEMO_BELOW(:A_OBJ_ID))
      SELECT M.MOVEMENT_ID, M.PUPIL_ID, M.FROM_CLASS_ID, M.ACTION_DATE, M.ORDER_NUMBER, M.ORDER_DATE
        FROM FX_PUPIL_MOVEMENT M JOIN TREE T ON T.OBJ_ID = M.FROM_CLASS_ID
      WHERE M.TO_CLASS_ID IS NULL AND M.ACTION_TYPE NOT IN (806, 807)
        AND M.ACTION_DATE BETWEEN :A_DT_FROM AND :A_DT_TO
      ORDER BY M.ACTION_DATE, M.MOVEMENT_ID
      INTO :M, :P, :C, :DATE_OUT, :NUM_ORDER, :DATE_ORDER
  DO
  BEGIN
    OUT_CLASS = LEFT(FX_CAPTION(:C, 0), 100);
    TYPE_CLASS = LEFT(DEMO_TEXT(:C, 49), 255);
    PUPIL = LEFT(TRIM(COALESCE(DEMO_TEXT(:P, 55), '') || ' ' || COALESCE(DEMO_TEXT(:P, 56), '') || ' '
                      || COALESCE(DEMO_TEXT(:P, 57), '')), 255);
    SEX = LEFT(DEMO_TEXT(:P, 88), 20);
    OUT_TO = NULL;
    OUT_OU_VID = NULL;
    OUT_OU_SHORT = NULL;
    OUT_OU_LEGAL = NULL;
    OUT_OU_DISTRICT = NULL;
    SELECT (SELECT VAL FROM LISTVALS WHERE LISTVAL_ID = D.LEAVE_FOR),
           (SELECT VAL FROM LISTVALS WHERE LISTVAL_ID = D.LEAVE_TO),
           D.LEAVE_TO_OU_NAME,
           (SELECT VAL FROM LISTVALS WHERE LISTVAL_ID = D.LEAVE_TO_OU_TYPE),
           (SELECT VAL FROM LISTVALS WHERE LISTVAL_ID = D.LEAVE_TO_DISTR)
      FROM DEMO_DEPARTURE D WHERE D.MOVEMENT_ID = :M
      INTO :OUT_TO, :OUT_OU_VID, :OUT_OU_SHORT, :OUT_OU_LEGAL, :OUT_OU_DISTRICT;
    SUSPEND;
  END
END^

/* The pupils in a class or in a folder of those who left (KIND 1), by class
   and surname, or the employees of the staff (KIND 2), by surname, whose
   surname begins with the text, as they stand now. */
ALTER PROCEDURE FX_FOUND_BY_NAME (A_KIND SMALLINT, A_NAME VARCHAR(255))
RETURNS (SCHOLAR_ID BIGINT, OU_CAPTION VARCHAR(255), CLASS_CAPTION VARCHAR(100), F VARCHAR(100), I VARCHAR(100),
         O VARCHAR(100), CLASS_ID BIGINT, LINK_ID BIGINT, CLASS_TYPE_ID BIGINT, D DATE)
AS
BEGIN
  OU_CAPTION = LEFT(DEMO_TEXT(4294967301, 2), 255);
  FOR SELECT K.OBJ_ID, K.LINK_ID, IIF(:A_KIND = 1, K.PARENT_ID, NULL), S.VAL FROM LINKS K
        JOIN OBJECTS Q ON Q.OBJ_ID = K.OBJ_ID AND Q.TYPE_ID = IIF(:A_KIND = 1, 10, 14)
        JOIN OBJECTS P ON P.OBJ_ID = K.PARENT_ID
          AND (P.TYPE_ID = IIF(:A_KIND = 1, 8, 84) OR (:A_KIND = 1 AND P.TYPE_ID IN (81, 82)))
        JOIN VALS S ON S.OBJ_ID = K.OBJ_ID AND S.PARAM_ID = IIF(:A_KIND = 1, 55, 59) AND S.IS_DEL = 0
      WHERE K.DATE_DEL IS NULL AND S.VAL STARTING WITH COALESCE(:A_NAME, '')
      ORDER BY IIF(:A_KIND = 1, FX_CAPTION(K.PARENT_ID, 0), ''), S.VAL, K.OBJ_ID
      INTO :SCHOLAR_ID, :LINK_ID, :CLASS_ID, :F
  DO
  BEGIN
    I = LEFT(DEMO_TEXT(:SCHOLAR_ID, IIF(:A_KIND = 1, 56, 60)), 100);
    O = LEFT(DEMO_TEXT(:SCHOLAR_ID, IIF(:A_KIND = 1, 57, 61)), 100);
    CLASS_CAPTION = IIF(CLASS_ID IS NULL, NULL, LEFT(FX_CAPTION(CLASS_ID, 0), 100));
    CLASS_TYPE_ID = NULL;
    D = NULL;
    IF (A_KIND = 1) THEN
    BEGIN
      SELECT LISTVAL_ID FROM FX_VALUE(:CLASS_ID, 49, 0, 0) INTO :CLASS_TYPE_ID;
      SELECT VAL FROM VALD WHERE OBJ_ID = :SCHOLAR_ID AND PARAM_ID = 89 AND IS_DEL = 0 INTO :D;
    END
    SUSPEND;
  END
END^

SET TERM ; ^
COMMIT;

/* The buttons on the school's bar. */
EXECUTE PROCEDURE DEMO_BUTTON(2, 3740, 'Поиск ученика по фамилии', 1, NULL, 'PUPIL_BY_NAME');
EXECUTE PROCEDURE DEMO_BUTTON(2, 3740, 'Поиск сотрудника по фамилии', 2, NULL, 'WORKER_BY_NAME');
EXECUTE PROCEDURE DEMO_BUTTON(2, 3740, 'Движение учащихся', 1, NULL, 'MOVEMENT_JOURNAL');
COMMIT;
